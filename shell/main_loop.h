// This header runs the program: the start-up question, the message loop with
// its idle passes, and the teardown. The desktop runs the loop itself
// (RunViewer); a host that calls back once per frame (the browser) runs
// StartViewer and then its passes.
#pragma once

// The answer says how the start-up question is answered: by the user, or up
// front.
enum class StartupAnswer { Ask, Fullscreen, Windowed };

// A pass says what one pass of the loop did.
enum class LoopPass { message, idle, ended };

// Runs the whole program, from the question to the teardown; returns the
// process exit code.
int RunViewer(StartupAnswer answer = StartupAnswer::Ask);

// Called once, first; asks the question unless it is answered and builds the
// window. Returns false when the window could not be built; ViewerExitCode
// then gives the code.
bool StartViewer(StartupAnswer answer);

// Called after StartViewer succeeded, until it returns ended; takes one
// message from the queue, or runs one idle pass when the queue is empty. By
// the time it returns ended the window is torn down and ViewerExitCode holds.
LoopPass RunLoopPass();

// Called once StartViewer failed or RunLoopPass ended; returns the process
// exit code.
int ViewerExitCode();
