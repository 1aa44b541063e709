// This header writes the program's own text for its user: the help and the
// version on standard output, one-line reasons on standard error. On Windows
// the program is a window program, which has neither when started from a
// console or from Explorer: it writes to the console it was started from, and
// its reasons also go to the debugger output when there is no console.
#pragma once

#include <string>

// Called with the whole help or version text (UTF-8, "\n" line ends). Returns
// false when not all of it arrived (a full disk, a closed pipe, no output at
// all), which a script must not take for success.
bool WriteOutput(const std::string& text);

// Called with one line (UTF-8, without its line end) that says why the
// program refused or ended: "kestravin: ...".
void WriteReason(const std::string& line);
