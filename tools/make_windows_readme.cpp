// Writes the README that the Windows packages carry, from its text in
// dist/windows/README.txt.in with the version put in and the key table of
// --help in place of the line @KEYS@, as a text file Notepad shows right
// (UTF-8 with a byte-order mark, CRLF line ends):
// make_windows_readme TEMPLATE VERSION README.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/key_help.h"

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string WindowsText(const std::string& text) { return "\xEF\xBB\xBF" + Replaced(text, "\n", "\r\n"); }

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_windows_readme TEMPLATE VERSION README\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "make_windows_readme: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string readme =
        WindowsText(Replaced(Replaced(text.str(), "@PROJECT_VERSION@", argv[2]), "@KEYS@\n", KeyLines()));
    std::ofstream out(argv[3], std::ios::binary);
    out << readme;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_windows_readme: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
