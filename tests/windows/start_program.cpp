// Starts a window program the two ways a Windows user's tools do, with no
// standard handles: from a console (as cmd.exe does; the console is a new
// one of this program's own, which the program may attach to), or with no
// console at all under this program as its debugger (as DebugView reads
// it). Once the program has ended it prints, in UTF-8 on its own standard
// output, each line the console shows (trailing blanks cut) after
// "console: ", or each string the program gave the debugger after "debug: ",
// and last "exit: CODE": start_program console|debugger PROGRAM [ARGUMENT...].
// Or it runs a command line as it is, as a package manager runs an
// uninstall entry's command, and prints "exit: CODE" once that process has
// ended: start_program wait, with the command line, in UTF-8, on its
// standard input (Wine would quote one given as arguments anew).
#include <windows.h>

#include <cstring>
#include <string>

namespace {

HANDLE output;

std::string Utf8(const std::wstring& text)
{
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

void Print(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

HANDLE ConsoleScreen()
{
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Prints the console's lines up to the cursor's.
void PrintConsole()
{
    HANDLE screen = ConsoleScreen();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        Print("no console");
        return;
    }
    const SHORT lastRow = info.dwCursorPosition.X == 0 ? info.dwCursorPosition.Y - 1 : info.dwCursorPosition.Y;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= lastRow; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &read);
        std::wstring line = row.substr(0, read);
        line.erase(line.find_last_not_of(L' ') + 1);
        Print("console: " + Utf8(line));
    }
    CloseHandle(screen);
}

// Returns everything after this program's own name and the mode on its command
// line.
std::wstring ProgramCommandLine()
{
    const wchar_t* line = GetCommandLineW();
    for (int word = 0; word < 2; ++word) {
        bool quoted = false;
        for (; *line && (quoted || (*line != L' ' && *line != L'\t')); ++line)
            if (*line == L'"') quoted = !quoted;
        while (*line == L' ' || *line == L'\t') ++line;
    }
    return line;
}

// Returns a debug string as the debugger event gives it: ANSI, or UTF-16 where
// the system passes wide strings on; without its final line end.
std::string DebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    const std::size_t unit = info.fUnicode ? sizeof(wchar_t) : 1;
    std::string bytes(info.nDebugStringLength * unit, '\0');
    SIZE_T read = 0;
    ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &read);
    std::wstring text;
    if (info.fUnicode) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), read / unit);
    } else {
        text.resize(read);
        text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(read),
                                                                 text.data(), static_cast<int>(read))));
    }
    while (!text.empty() && (text.back() == L'\0' || text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return Utf8(text);
}

// Follows the program's debug events until it ends; returns its exit code.
DWORD DebugToExit(const PROCESS_INFORMATION& process)
{
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE)) return 1;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            Print("debug: " + DebugString(process.hProcess, event.u.DebugString));
            break;
        case CREATE_PROCESS_DEBUG_EVENT: CloseHandle(event.u.CreateProcessInfo.hFile); break;
        case LOAD_DLL_DEBUG_EVENT: CloseHandle(event.u.LoadDll.hFile); break;
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            if (event.dwProcessId == process.dwProcessId) {
                ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
                return event.u.ExitProcess.dwExitCode;
            }
            break;
        default: break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

// Reads the command line on standard input, up to its first line end.
std::wstring CommandLineRead()
{
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
    std::wstring line(bytes.size(), L'\0');
    line.resize(static_cast<std::size_t>(MultiByteToWideChar(
        CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), line.data(), static_cast<int>(line.size()))));
    return line;
}

// Runs the command line read and waits for its process; returns its exit code.
int RunAndWait()
{
    std::wstring commandLine = CommandLineRead();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        Print("CreateProcess failed");
        return 1;
    }
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    Print("exit: " + std::to_string(code));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc == 2 && std::strcmp(argv[1], "wait") == 0) return RunAndWait();
    const bool console = argc >= 3 && std::strcmp(argv[1], "console") == 0;
    if (argc < 3 || (!console && std::strcmp(argv[1], "debugger") != 0)) {
        Print("usage: start_program console|debugger PROGRAM [ARGUMENT...] | wait");
        return 2;
    }
    FreeConsole();
    if (console && !AllocConsole()) {
        Print("AllocConsole failed");
        return 1;
    }
    // The lines are wide enough that none of the program's is wrapped.
    if (console) {
        HANDLE screen = ConsoleScreen();
        SetConsoleScreenBufferSize(screen, COORD{1000, 200});
        CloseHandle(screen);
    }
    std::wstring commandLine = ProgramCommandLine();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The handles are null, as a window program started from cmd.exe or
    // Explorer has them.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    const DWORD flags = console ? 0 : DEBUG_ONLY_THIS_PROCESS;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &process)) {
        Print("CreateProcess failed");
        return 1;
    }
    DWORD code = 0;
    if (console) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        PrintConsole();
    } else {
        code = DebugToExit(process);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    Print("exit: " + std::to_string(code));
    return 0;
}
