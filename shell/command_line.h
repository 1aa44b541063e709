// The program's options: the start-up answer given up front, help, version.
#pragma once

int RunCommandLine(int argc, const char* const argv[]);
// From main, once: returns the process exit code, the viewer's own, or 0
// after the help or the version (1 when they could not be written), 2 for an
// option or argument it does not know.
