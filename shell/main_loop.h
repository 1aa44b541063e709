// The program: start-up question, message loop with its idle passes, teardown.
// The desktop runs the loop itself (RunViewer); a host that calls back once
// per frame (the browser) runs StartViewer and then its passes.
#pragma once

enum class StartupAnswer { Ask, Fullscreen, Windowed };
// How the start-up question is answered: by the user, or up front.

enum class LoopPass { message, idle, ended };
// What one pass of the loop did.

int RunViewer(StartupAnswer answer = StartupAnswer::Ask);
// The whole program, from the question to the teardown; returns the process
// exit code.

bool StartViewer(StartupAnswer answer);
// Once, first: asks the question unless it is answered and builds the
// window. False when it could not be built; ViewerExitCode says the code.

LoopPass RunLoopPass();
// After StartViewer succeeded, until it returns ended: one message from the
// queue, or one idle pass when the queue is empty. By the time it returns
// ended the window is torn down and ViewerExitCode holds.

int ViewerExitCode();
// Once StartViewer failed or RunLoopPass ended: the process exit code.
