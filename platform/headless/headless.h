// Test controls of the headless platform: the platform core over a backend
// with nothing on screen. Tests script the native events and the buttons
// pressed in message boxes, make any platform step fail, read back the calls
// made in order, and draw into a real offscreen Mesa context (OSMesa) that
// wglMakeCurrent makes current, sized like the window.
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
};

enum class BoxPress { enter, escape, closed };
// How the user ends a message box.

struct ScreenMode {
    int width, height;
};

void Reset();
// Before each test: forgets every window, context, queued event, answer,
// failure and record, in the core too, and releases whatever the last test
// left held.

void QueueMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void QueueKeyDown(WPARAM key);
void QueueKeyUp(WPARAM key);
// Appends a native event for the newest window (or for no window when none
// exists when it is taken) to the queue.

void QueueCharacter(WPARAM character);
// Right after a key press is queued: that press types this character, not
// the headless default (a letter key its lower-case letter, a digit or the
// space bar itself, any other nothing).

void QueueUnaddressed(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// An event the core addresses itself: a key before the system names a
// window, a close request from outside (a signal).

void QueueMessageBoxAnswer(int button);
void QueueBoxPress(BoxPress press);
// The next message box is ended by pressing this button, or by that key or
// closing it. Without one, a box is closed.

void SetScreenModes(const std::vector<ScreenMode>& modes);
// The modes the screen offers; 1024x768, 800x600 and 640x480 unless set.

void SetScreenDpi(UINT dpi);
void SetWorkArea(const RECT& area);
// The screen's dots per inch (USER_DEFAULT_SCREEN_DPI unless set), which
// windows made from then on are on, and the part of it windows may cover
// (3840x2160 from the origin unless set).

void QueueDpiChange(UINT dpi);
// With a window: the newest window is now on a screen of these dots per
// inch, and the system reports it (WM_DPICHANGED) next in the queue.

void EndDisplayWithLastWindow();
// From now on the display stops once no window and no context is left, and
// a new one starts for what comes next, as SDL's on Wayland.

void FailCall(const std::string& function, int times = 1);
// The next `times` calls of the named platform function fail, and the call
// log marks each "(failed)". Only a function of platform_core's
// fallibleFunctions can fail: any other name throws std::invalid_argument.

void OnQueueEmpty(std::function<void(int idlePass)> hook);
// `hook` runs once before each idle pass, when the core first finds the
// queue empty, with the number of idle passes so far; events it queues are
// taken before that idle pass.

void SetIdlePassLimit(int passes);
// Once this many idle passes have run, WM_QUIT with exit code 99 is posted,
// so that a script that forgets to end the program cannot hang the test.

void SetModuleFileName(const std::string& path);
// What GetModuleFileNameA gives for the program; until this is called it
// knows no name, as where /proc is missing.

const std::vector<std::string>& CallLog();
// Every platform call in order, as "Function detail"; PeekMessageA,
// TranslateMessage, DispatchMessageA and SwapBuffers are counted, not logged.

std::vector<std::string> CalledFunctions();
// CallLog's names alone, in order.

const std::vector<MessageBoxRecord>& MessageBoxes();
// Every box shown, in order.

int SwapCount();
int IdlePassCount();
bool DisplayModeChanged();  // a fullscreen mode is in force
bool CursorVisible();
bool DisplayUp();
int DisplayStarts();
bool WindowExists();
bool WindowCoversScreen();  // the newest window was made to cover the screen
RECT WindowRectangle();     // the newest window's outer rectangle, as last placed
bool ContextCurrent();
// What a test reads back at any time.

}  // namespace headless
