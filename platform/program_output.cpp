#include "platform/program_output.h"

#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

bool WriteStream(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

#ifdef _WIN32
// Returns whether the C runtime took over a handle at start-up: one
// redirected to a file or a pipe, or the console of a console that started
// the program with it.
bool HasStandardHandle(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Returns the console of the process that started the program, attached when
// text first needs it, so that a viewer started from cmd.exe is not bound to
// its console for the whole run; it is null when that process has none. Access
// denied means the program has a console already (Wine gives a window program
// its parent's).
HANDLE ParentConsole()
{
    static HANDLE console = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
            console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
            if (console == INVALID_HANDLE_VALUE) console = nullptr;
        }
    }
    return console;
}

std::wstring Wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Writes UTF-16 to the console, whatever its code page, so that any folder
// name shows as it is.
bool WriteToConsole(HANDLE console, const std::string& text)
{
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
}

bool WriteStandard(DWORD which, std::FILE* stream, const std::string& text)
{
    if (HasStandardHandle(which)) return WriteStream(stream, text);
    HANDLE console = ParentConsole();
    return console && WriteToConsole(console, text);
}
#endif

}  // namespace

#ifdef _WIN32
bool WriteOutput(const std::string& text) { return WriteStandard(STD_OUTPUT_HANDLE, stdout, text); }

void WriteReason(const std::string& line)
{
    WriteStandard(STD_ERROR_HANDLE, stderr, line + "\n");
    if (!ParentConsole()) OutputDebugStringW(Wide(line + "\n").c_str());
}
#else
bool WriteOutput(const std::string& text) { return WriteStream(stdout, text); }

void WriteReason(const std::string& line) { WriteStream(stderr, line + "\n"); }
#endif
