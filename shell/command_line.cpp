/*
 * Walks the arguments from left to right: an option that prints, restores or is refused ends the
 * run at once with its exit code, while a mode option is only remembered. The viewer starts after
 * the whole list has been accepted.
 */
#include "shell/command_line.h"

#include <cstring>
#include <string>

#include "platform/display_restore.h"
#include "platform/program_output.h"
#include "shell/key_help.h"
#include "shell/main_loop.h"
#include "state/program.h"
#include "state/viewer_state.h"

namespace {

constexpr int printedExitCode = 0;
// Differs from the failure codes, so a script can tell a mistyped command line (2) from work that
// failed (1).
constexpr int usageExitCode = 2;
constexpr int outputFailedExitCode = 1;
constexpr int restoredExitCode = 0;
constexpr int restoreFailedExitCode = 1;

// Ends with the "Keys:" heading, so the lines of the key table must follow it directly.
constexpr const char* helpUsage =
    "Usage: kestravin [--fullscreen | --windowed]\n"
    "       kestravin --restore-display\n"
    "       kestravin --help | --version\n"
    "\n"
    "An OpenGL viewer of a textured pavilion with two spinning fans. Without an\n"
    "option it asks whether to run fullscreen.\n"
    "\n"
    "Options:\n"
    "  --fullscreen  start fullscreen without asking\n"
    "  --windowed    start in a window without asking\n"
    "  --restore-display\n"
    "                put back the desktop's display mode where a viewer that\n"
    "                was killed left its own, and exit\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "The last of --fullscreen and --windowed counts.\n"
    "\n"
    "Keys:\n";

constexpr const char* helpTextures =
    "\n"
    "The textures are read from img/ in the working directory, or, when there\n"
    "is none, from the folder the program was installed with.\n";

// A help or version text that never arrived (a full disk, a closed pipe) must
// not look like success to a script.
int Printed(const std::string& text)
{
    if (WriteOutput(text)) return printedExitCode;
    WriteReason(std::string(programName) + ": cannot write to standard output");
    return outputFailedExitCode;
}

// KeyLines gives a std::string, which is what lets + join the two plain character pointers around
// it.
int PrintHelp() { return Printed(helpUsage + KeyLines() + helpTextures); }

int PrintVersion() { return Printed(std::string(windowTitle) + "\n"); }

int RefuseArgument(const char* argument)
{
    // An empty argument has only its terminator to look at, so it counts as unexpected; a lone "-"
    // counts as an unknown option.
    const char* what = argument[0] == '-' ? "unknown option" : "unexpected argument";
    WriteReason(std::string(programName) + ": " + what + " '" + argument + "' (see " + programName + " --help)");
    return usageExitCode;
}

}  // namespace

int RunCommandLine(int argc, const char* const argv[])
{
    StartupAnswer answer = StartupAnswer::Ask;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--fullscreen") == 0) {
            // The loop goes on, so "--fullscreen --windowed" ends up windowed, and "--fullscreen
            // --help" prints the help without opening a window.
            answer = StartupAnswer::Fullscreen;
        } else if (std::strcmp(argument, "--windowed") == 0) {
            answer = StartupAnswer::Windowed;
        } else if (std::strcmp(argument, "--restore-display") == 0) {
            // Later arguments are not looked at: "--restore-display --other" restores and does not
            // refuse "--other".
            return RestoreDisplayLeftBehind() ? restoredExitCode : restoreFailedExitCode;
        } else if (std::strcmp(argument, "--help") == 0) {
            return PrintHelp();
        } else if (std::strcmp(argument, "--version") == 0) {
            return PrintVersion();
        } else {
            return RefuseArgument(argument);
        }
    }
    // With no arguments the answer is still Ask, so the viewer puts the question itself.
    return RunViewer(answer);
}
