#include "shell/command_line.h"

#ifdef _WIN32
#include <filesystem>
#include <string>
#include <vector>

// Windows gives the narrow arguments in the ANSI code page, which cannot hold
// every letter, so the program takes the wide ones and turns them into UTF-8
// (-municode).
int wmain(int argc, wchar_t* argv[])
{
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(std::filesystem::path(argv[i]).u8string());
    std::vector<const char*> arguments;
    for (const std::string& text : texts) arguments.push_back(text.c_str());
    return RunCommandLine(argc, arguments.data());
}
#else
int main(int argc, char* argv[]) { return RunCommandLine(argc, argv); }
#endif
