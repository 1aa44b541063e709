// The program: start-up question, message loop with its idle passes, teardown.
#pragma once

// How the start-up question is answered: by the user, or up front.
enum class StartupAnswer { Ask, Fullscreen, Windowed };

// Returns the process exit code.
int RunViewer(StartupAnswer answer = StartupAnswer::Ask);
