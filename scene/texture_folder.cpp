#include "scene/texture_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* pictureFolder = "img";
constexpr DWORD programPathSize = 4096;

bool IsFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// The installed data folder relative to the installed program's folder; a
// build tree has nothing there.
fs::path InstalledFolder()
{
    char program[programPathSize];
    const DWORD length = GetModuleFileNameA(nullptr, program, programPathSize);
    if (length == 0 || length == programPathSize) return {};
    return (fs::path(program).parent_path() / KESTRAVIN_DATA_FROM_BIN).lexically_normal();
}

}  // namespace

std::string TexturePath(const char* file)
{
    if (IsFolder(pictureFolder)) return file;
    const fs::path installed = InstalledFolder();
    if (installed.empty() || !IsFolder(installed / pictureFolder)) return file;
    return (installed / file).string();
}
