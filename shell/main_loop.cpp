#include "shell/main_loop.h"

#include "scene/composition.h"
#include "scene/controls.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace {

// A launcher must be able to tell a viewer that never ran from a clean exit.
constexpr int creationFailedExitCode = 1;

// The loop keeps its own state here, set afresh by each start.
bool done;
MSG lastMessage;
int exitCode;

bool UserWantsFullscreen(StartupAnswer answer)
{
    if (answer != StartupAnswer::Ask) return answer == StartupAnswer::Fullscreen;
    return MessageBoxA(nullptr, "Would You Like To Run In Fullscreen Mode?", "Start FullScreen?",
                       MB_YESNO | MB_ICONQUESTION) != IDNO;
}

bool BuildWindow() { return CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, fullscreen); }

// Draws and presents unless minimised; returns true when Escape ends the loop.
bool DrawOrQuit()
{
    if (!windowActive) return false;
    if (keyDown[VK_ESCAPE]) return true;
    DrawFrame();
    SwapBuffers(deviceContext);
    return false;
}

// Switches once per key-down message; returns false when the new window
// could not be built.
bool SwitchDisplayModeOnF1()
{
    if (!keyDown[VK_F1]) return true;
    keyDown[VK_F1] = false;
    DestroyViewerWindow();
    fullscreen = !fullscreen;
    return BuildWindow();
}

// Returns false when the queue was empty.
bool HandleOneMessage()
{
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    lastMessage = message;
    if (message.message == WM_QUIT) {
        done = true;
    } else {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

LoopPass End(int code)
{
    exitCode = code;
    return LoopPass::ended;
}

}  // namespace

bool StartViewer(StartupAnswer answer)
{
    done = false;
    lastMessage = MSG{};
    exitCode = creationFailedExitCode;
    if (!UserWantsFullscreen(answer)) fullscreen = false;
    return BuildWindow();
}

LoopPass RunLoopPass()
{
    LoopPass pass = LoopPass::message;
    if (!HandleOneMessage()) {
        pass = LoopPass::idle;
        done = DrawOrQuit();
        ApplyControls();
        if (!SwitchDisplayModeOnF1() || !RenewRestoredContext()) return End(creationFailedExitCode);
    }
    if (!done) return pass;
    DestroyViewerWindow();
    return End(static_cast<int>(lastMessage.wParam));
}

int ViewerExitCode() { return exitCode; }

int RunViewer(StartupAnswer answer)
{
    if (!StartViewer(answer)) return ViewerExitCode();
    while (RunLoopPass() != LoopPass::ended) {
    }
    return ViewerExitCode();
}
