// Test controls of the headless platform: the same interface as the real
// one, with nothing on screen. Tests script the message queue and the answers
// to message boxes, make any platform step fail, read back the calls made in
// order, and draw into a real offscreen Mesa context (OSMesa) that
// wglMakeCurrent makes current, sized like the window's client area.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct MessageBoxRecord {
    bool owned;  // an owner window was given
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};

// Forgets every window, context, queued message, answer, failure and record.
// Releases whatever a test left held.
void Reset();

// Appends a message for the current window (or for no window when none exists
// at delivery) to the queue.
void QueueMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void QueueKeyDown(WPARAM key);
void QueueKeyUp(WPARAM key);

// The next message box returns this answer. Without one, a box returns what
// closing it gives: IDNO for Yes/No, IDOK for OK.
void QueueMessageBoxAnswer(int answer);

// The next `times` calls of the named platform function fail
// ("RegisterClassA", "ChangeDisplaySettingsA", "CreateWindowExA", "GetDC",
// "ChoosePixelFormat", "SetPixelFormat", "wglCreateContext", "wglMakeCurrent",
// "wglDeleteContext", "ReleaseDC", "DestroyWindow", "UnregisterClassA").
void FailCall(const std::string& function, int times = 1);

// Called once before each idle pass, when PeekMessageA first finds the queue
// empty, with the number of idle passes so far; messages it queues are taken
// before that idle pass.
void OnQueueEmpty(std::function<void(int idlePass)> hook);

// Once this many idle passes have run, WM_QUIT with exit code 99 is posted so
// that a script that forgets to end the program cannot hang the test.
void SetIdlePassLimit(int passes);

// What GetModuleFileNameA gives for the program; until this is called it
// knows no name, as where /proc is missing.
void SetModuleFileName(const std::string& path);

// Every platform call in order, as "Function detail"; PeekMessageA,
// TranslateMessage, DispatchMessageA and SwapBuffers are counted, not logged.
const std::vector<std::string>& CallLog();
// The names alone, in order.
std::vector<std::string> CalledFunctions();
const std::vector<MessageBoxRecord>& MessageBoxes();

int SwapCount();
int IdlePassCount();
bool DisplayModeChanged();  // a fullscreen mode is in force
int CursorShowCount();      // 0 when visible, negative when hidden
bool WindowExists();
bool ContextCurrent();

}  // namespace headless
