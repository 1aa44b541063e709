// Prints what Windows reads from a program's resources, one NAME=VALUE a
// line: the version's product name and version, the sizes of the images in
// its first icon, and the DPI awareness, the execution level and the
// assemblies its manifest declares: resource_info PROGRAM.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Prints the strings of the version's first language and code page.
void PrintVersionString(const std::string& block, const char* name)
{
    void* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &size) || size < 4) return;
    const WORD* language = static_cast<const WORD*>(translation);
    char path[96];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language[0], language[1], name);
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), path, &value, &length) && length > 0)
        std::printf("%s=%s\n", name, static_cast<const char*>(value));
}

void PrintVersion(const char* program)
{
    const DWORD size = GetFileVersionInfoSizeA(program, nullptr);
    std::string block(size, '\0');
    if (size == 0 || !GetFileVersionInfoA(program, 0, size, block.data())) return;
    PrintVersionString(block, "ProductName");
    PrintVersionString(block, "ProductVersion");
}

BOOL CALLBACK KeepFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR first)
{
    *reinterpret_cast<LPCSTR*>(first) = name;
    return FALSE;
}

// Returns the first resource of the type, whatever its name (NSIS numbers its
// icon 103, a resource compiler 1).
const unsigned char* Resource(HMODULE module, LPCSTR type, DWORD* size)
{
    LPCSTR name = nullptr;
    EnumResourceNamesA(module, type, KeepFirstName, reinterpret_cast<LONG_PTR>(&name));
    HRSRC found = name ? FindResourceA(module, name, type) : nullptr;
    if (!found) return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
}

// A group icon is a 6-byte header and a 14-byte entry per image, whose
// first byte is its width (0 for 256).
void PrintIconSizes(HMODULE module)
{
    DWORD size = 0;
    // Resource type 14 is RT_GROUP_ICON.
    const unsigned char* group = Resource(module, MAKEINTRESOURCEA(14), &size);
    if (!group || size < 6) return;
    std::string sizes;
    for (unsigned i = 0; i < group[4] && 6 + 14 * (i + 1) <= size; ++i)
        sizes += (sizes.empty() ? "" : " ") + std::to_string(group[6 + 14 * i] ? group[6 + 14 * i] : 256);
    std::printf("IconSizes=%s\n", sizes.c_str());
}

// Returns the value of the attribute `name` in the element that starts at
// `element`, or an empty text.
std::string Attribute(const std::string& text, std::size_t element, const std::string& name)
{
    const std::size_t end = text.find('>', element);
    const std::size_t at = text.find(" " + name + "=\"", element);
    if (at == std::string::npos || at > end) return {};
    const std::size_t valueAt = at + name.size() + 3;
    return text.substr(valueAt, text.find('"', valueAt) - valueAt);
}

// Prints each assembly the program depends on, as "Dependency=NAME VERSION".
void PrintDependencies(const std::string& text)
{
    const std::string dependent = "<dependentAssembly";
    for (std::size_t at = text.find(dependent); at != std::string::npos; at = text.find(dependent, at + 1)) {
        const std::size_t identity = text.find("<assemblyIdentity", at);
        if (identity == std::string::npos) return;
        std::printf("Dependency=%s %s\n", Attribute(text, identity, "name").c_str(),
                    Attribute(text, identity, "version").c_str());
    }
}

void PrintManifest(HMODULE module)
{
    DWORD size = 0;
    // Resource type 24 is RT_MANIFEST.
    const unsigned char* manifest = Resource(module, MAKEINTRESOURCEA(24), &size);
    if (!manifest) return;
    const std::string text(reinterpret_cast<const char*>(manifest), size);
    const std::string open = "<dpiAwareness", close = "</dpiAwareness>";
    const std::size_t start = text.find('>', text.find(open));
    const std::size_t end = text.find(close);
    if (text.find(open) != std::string::npos && start < end)
        std::printf("DpiAwareness=%s\n", text.substr(start + 1, end - start - 1).c_str());
    const std::string level = "level=\"";
    const std::size_t levelAt = text.find(level, text.find("requestedExecutionLevel"));
    if (text.find("requestedExecutionLevel") != std::string::npos && levelAt != std::string::npos) {
        const std::size_t valueAt = levelAt + level.size();
        std::printf("ExecutionLevel=%s\n", text.substr(valueAt, text.find('"', valueAt) - valueAt).c_str());
    }
    PrintDependencies(text);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: resource_info PROGRAM\n");
        return 2;
    }
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 1;
    PrintVersion(argv[1]);
    PrintIconSizes(module);
    PrintManifest(module);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
