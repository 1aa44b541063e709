#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#include "shell/main_loop.h"
#include "state/program.h"
#include "state/viewer_state.h"

namespace {

constexpr int printedExitCode = 0;
constexpr int usageExitCode = 2;
constexpr int outputFailedExitCode = 1;

constexpr const char* helpUsage =
    "Usage: kestravin [--fullscreen | --windowed]\n"
    "       kestravin --help | --version\n"
    "\n"
    "An OpenGL viewer of a textured pavilion with two spinning fans. Without an\n"
    "option it asks whether to run fullscreen.\n"
    "\n"
    "Options:\n"
    "  --fullscreen  start fullscreen without asking\n"
    "  --windowed    start in a window without asking\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "The last of --fullscreen and --windowed counts.\n"
    "\n"
    "Keys:\n";

struct KeyHelp {
    const char* keys;
    const char* effect;
};

// The keys as users read of them; the README and the manual list the same
// keys in this order (an end-to-end case holds them together).
constexpr KeyHelp keyHelp[] = {
    {"Left, Right", "turn the camera"},
    {"A, Z", "tilt the camera up, down"},
    {"Up, Down", "move the camera in, out"},
    {"O", "reset the view"},
    {"L", "lighting on or off"},
    {"B", "additive blending on or off"},
    {"G", "fog on, next fog mode"},
    {"F", "fog off while held"},
    {"F1", "switch between fullscreen and windowed"},
    {"Escape", "quit"},
};

constexpr const char* helpTextures =
    "\n"
    "The textures are read from img/ in the working directory, or, when there\n"
    "is none, from the folder the program was installed with.\n";

// A help or version text that never arrived (a full disk, a closed pipe) must
// not look like success to a script.
int Flushed()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return printedExitCode;
    std::fprintf(stderr, "%s: cannot write to standard output\n", programName);
    return outputFailedExitCode;
}

int PrintHelp()
{
    std::fputs(helpUsage, stdout);
    for (const KeyHelp& key : keyHelp) std::printf("  %-14s%s\n", key.keys, key.effect);
    std::fputs(helpTextures, stdout);
    return Flushed();
}

int PrintVersion()
{
    std::printf("%s\n", windowTitle);
    return Flushed();
}

int RefuseArgument(const char* argument)
{
    const char* what = argument[0] == '-' ? "unknown option" : "unexpected argument";
    std::fprintf(stderr, "%s: %s '%s' (see %s --help)\n", programName, what, argument, programName);
    return usageExitCode;
}

}  // namespace

int RunCommandLine(int argc, const char* const argv[])
{
    StartupAnswer answer = StartupAnswer::Ask;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--fullscreen") == 0) {
            answer = StartupAnswer::Fullscreen;
        } else if (std::strcmp(argument, "--windowed") == 0) {
            answer = StartupAnswer::Windowed;
        } else if (std::strcmp(argument, "--help") == 0) {
            return PrintHelp();
        } else if (std::strcmp(argument, "--version") == 0) {
            return PrintVersion();
        } else {
            return RefuseArgument(argument);
        }
    }
    return RunViewer(answer);
}
