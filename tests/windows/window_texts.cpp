// Lists the visible top-level windows of the Wine session it runs in, one a
// line: process id, title, class, 1 for the foreground window (the one keys
// go to) and 0 for the others, and the texts of the window's children (a
// message box's text and buttons), separated by tabs. The Wine cases
// read message boxes through it, whose texts X does not see.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string TextOf(HWND window)
{
    char text[1024];
    const int length = GetWindowTextA(window, text, sizeof text);
    std::string line(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return line;
}

BOOL CALLBACK AddChildText(HWND child, LPARAM texts)
{
    std::string& line = *reinterpret_cast<std::string*>(texts);
    line += '\t';
    line += TextOf(child);
    return TRUE;
}

BOOL CALLBACK PrintWindow(HWND window, LPARAM)
{
    if (!IsWindowVisible(window)) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[256] = "";
    GetClassNameA(window, className, sizeof className);
    std::string line = std::to_string(process) + '\t' + TextOf(window) + '\t' + className + '\t' +
                       (window == GetForegroundWindow() ? '1' : '0');
    EnumChildWindows(window, AddChildText, reinterpret_cast<LPARAM>(&line));
    std::printf("%s\n", line.c_str());
    return TRUE;
}

}  // namespace

int main()
{
    EnumWindows(PrintWindow, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
