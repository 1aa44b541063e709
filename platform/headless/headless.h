// This header holds the test controls of the headless platform: the platform
// core over a backend with nothing on screen. Tests script the native events
// and the buttons pressed in message boxes, make any platform step fail, read
// back the calls made in order, and draw into a real offscreen Mesa context
// (OSMesa) that wglMakeCurrent makes current, sized like the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct MessageBoxRecord {
    // This holds when an owner window was given.
    bool owned;
    std::string text;
    std::string caption;
    UINT type;
};

// A press says how the user ends a message box.
enum class BoxPress { enter, escape, closed };

struct ScreenMode {
    int width, height;
};

// Called before each test; forgets every window, context, queued event,
// answer, failure and record, in the core too, and releases whatever the last
// test left held.
void Reset();

// These append a native event to the queue, for the newest window (or for no
// window when none exists when it is taken).
void QueueMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void QueueKeyDown(WPARAM key);
void QueueKeyUp(WPARAM key);

// Called right after a key press is queued, so that the press types this
// character, not the headless default (a letter key its lower-case letter, a
// digit or the space bar itself, any other nothing).
void QueueCharacter(WPARAM character);

// Queues an event the core addresses itself: a key before the system names a
// window, a close request from outside (a signal).
void QueueUnaddressed(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// These have the next message box ended by pressing this button, or by that
// key or closing it. Without one, a box is closed.
void QueueMessageBoxAnswer(int button);
void QueueBoxPress(BoxPress press);

// Sets the modes the screen offers; they are 1024x768, 800x600 and 640x480
// unless set.
void SetScreenModes(const std::vector<ScreenMode>& modes);

// These set the screen's dots per inch (USER_DEFAULT_SCREEN_DPI unless set),
// which windows made from then on are on, and the part of the screen windows
// may cover (3840x2160 from the origin unless set).
void SetScreenDpi(UINT dpi);
void SetWorkArea(const RECT& area);

// Called with a window; puts the newest window on a screen of these dots per
// inch, which the system reports (WM_DPICHANGED) next in the queue.
void QueueDpiChange(UINT dpi);

// Makes the display stop, from now on, once no window and no context is
// left, and a new one start for what comes next, as SDL's does on Wayland.
void EndDisplayWithLastWindow();

// Makes the next `times` calls of the named platform function fail; the call
// log marks each "(failed)". Only a function of platform_core's
// fallibleFunctions can fail: any other name throws std::invalid_argument.
void FailCall(const std::string& function, int times = 1);

// Has `hook` run once before each idle pass, when the core first finds the
// queue empty, with the number of idle passes so far; events it queues are
// taken before that idle pass.
void OnQueueEmpty(std::function<void(int idlePass)> hook);

// Has WM_QUIT with exit code 99 posted once this many idle passes have run,
// so that a script that forgets to end the program cannot hang the test.
void SetIdlePassLimit(int passes);

// Sets what GetModuleFileNameA gives for the program; until this is called it
// knows no name, as where /proc is missing.
void SetModuleFileName(const std::string& path);

// Returns every platform call in order, as "Function detail"; PeekMessageA,
// TranslateMessage, DispatchMessageA and SwapBuffers are counted, not logged.
const std::vector<std::string>& CallLog();

// Returns CallLog's names alone, in order.
std::vector<std::string> CalledFunctions();

// Returns every box shown, in order.
const std::vector<MessageBoxRecord>& MessageBoxes();

// A test reads these back at any time.
int SwapCount();
int IdlePassCount();
// Returns whether a fullscreen mode is in force.
bool DisplayModeChanged();
bool CursorVisible();
bool DisplayUp();
int DisplayStarts();
bool WindowExists();
// Returns whether the newest window was made to cover the screen.
bool WindowCoversScreen();
// Returns the newest window's outer rectangle, as last placed.
RECT WindowRectangle();
bool ContextCurrent();

}  // namespace headless
