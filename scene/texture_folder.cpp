/*
 * Probes for the picture folder anew on each call, first in the working directory, then beside the
 * program, and falls back to the bare relative path when neither has one.
 */
#include "scene/texture_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* pictureFolder = "img";

bool IsFolder(const fs::path& path)
{
    // With an error code to fill, a failed lookup counts as no folder instead of throwing.
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

std::string TexturePath(const char* file)
{
    if (IsFolder(pictureFolder)) return file;
    // A build tree has no pictures there.
    const fs::path installed = BesideProgram(KESTRAVIN_DATA_FROM_BIN);
    if (installed.empty() || !IsFolder(installed / pictureFolder)) return file;
    return (installed / file).u8string();
}
