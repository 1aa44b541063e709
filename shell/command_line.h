// This header reads the program's options: the start-up answer given up
// front, the help and the version.
#pragma once

// Called once, from main; returns the process exit code: the viewer's own, or
// 0 after the help or the version (1 when they could not be written), or 2
// for an option or argument it does not know.
int RunCommandLine(int argc, const char* const argv[]);
