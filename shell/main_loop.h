// The program: start-up question, message loop with its idle passes, teardown.
#pragma once

// Returns the process exit code.
int RunViewer();
