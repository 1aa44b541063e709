// The seam between the platform core and a backend. The core (this folder)
// keeps the Win32 rules once: classes, the records behind HWND, HDC and
// HGLRC, the message queue, the default window procedure, the cursor
// counter, the message-box answers, display-mode bookkeeping and the choice
// of pixel format. A backend does only what the native system must do,
// through the functions below; each is defined by exactly one backend and
// called by the core alone.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace native {

struct Window;   // the backend's window
struct Context;  // the backend's GL context

struct WindowRequest {
    const char* title;
    int x, y, width, height;  // the outer rectangle
    bool popup;               // no frame; covers the screen when a display mode is set
    bool resizable;
};

// A native event, already in Win32's terms.
struct Message {
    Window* window;  // null: the core addresses it (keys to the focus window, a close request to the focus or any window)
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

struct BoxButton {
    int id;
    const char* label;
    bool enterDefault;
    bool escapeDefault;
};

struct Box {
    Window* owner;  // may be null
    const char* text;
    const char* caption;
    UINT type;  // the program's MB_ flags; the icon is in MB_ICONMASK
    const BoxButton* buttons;
    int buttonCount;
};

constexpr int boxClosed = 0;    // closed without a button
constexpr int boxNotShown = -1;  // no box can be shown here

struct Mode {
    int width, height, bits;
    int index;  // the backend's own number for it
};

// On entry to each Win32 function of the core, with its name and, for those
// that build or tear down, its arguments in short; not for the four of every
// loop pass (PeekMessageA, TranslateMessage, DispatchMessageA, SwapBuffers).
// True makes a function that can fail fail as Win32 reports it. The real
// backend refuses nothing.
bool CallRefused(const char* function, const std::string& detail);

// From GetModuleFileNameA: the path of the program's own file, or empty
// when it cannot be known.
std::string ProgramPath();

// When the first window class is registered, until it succeeds once; the
// display then stays up until the process ends. False when there is no
// display to work with.
bool StartDisplay(const char* className);

// From CreateWindowExA, with the display started and the class known. The
// window stays hidden until ShowWindow. Null on failure.
Window* CreateWindow(const WindowRequest& request);

// From DestroyWindow, for a window CreateWindow made and not yet destroyed.
// A context current on it may still be current.
void DestroyWindow(Window* window);

// From ShowWindow. The window is alive. A popup shown while a display mode
// is set covers the screen in that mode.
void ShowWindow(Window* window);

// From SetForegroundWindow and SetFocus, for a live window.
void RaiseWindow(Window* window);
void FocusWindow(Window* window);

// From SetPixelFormat, once per window, before any context is created on
// it. The request is the program's own; false when it cannot be met.
bool SetPixelFormat(Window* window, const PIXELFORMATDESCRIPTOR& request);

// From ShowCursor whenever the counter crosses between shown and hidden, and
// once when the display starts.
void SetCursorVisible(bool visible);

// From PeekMessageA when nothing the program posted matches: the next event,
// or false when none is waiting. Never waits.
bool NextMessage(Message* message);

// From TranslateMessage, for the WM_KEYDOWN just taken: the character that
// press typed, or 0. Escape, Enter, Backspace and Tab are the core's own.
WPARAM CharacterTyped(WPARAM key);

// From MessageBoxA: shows the box modally and returns the id of the button
// pressed, boxClosed or boxNotShown. The buttons and their Enter and Escape
// defaults are the core's.
int ShowBox(const Box& box);

// From wglCreateContext, for a live window whose pixel format is set. Leaves
// the current context as it was. Null on failure.
Context* CreateContext(Window* window);

// From wglMakeCurrent. Both null: no context current afterwards. Otherwise a
// live window with its pixel format and a live context.
bool MakeCurrent(Window* window, Context* context);

// From wglDeleteContext, for a live context that is not current.
void DeleteContext(Context* context);

// From SwapBuffers, for a live window with a pixel format.
void Swap(Window* window);

// From ChangeDisplaySettingsA, with the display started: every mode the
// screen offers.
std::vector<Mode> ScreenModes();

// From ChangeDisplaySettingsA, with one of ScreenModes; false when it cannot
// be set. RestoreDisplayMode follows before any other mode is set.
bool SetDisplayMode(const Mode& mode);
void RestoreDisplayMode();

}  // namespace native

namespace platform_core {

// For a backend that runs the program several times in one process (the
// tests): forgets every class, window, context, posted message and counter
// without calling the backend. The backend drops its own records itself.
void Forget();

}  // namespace platform_core
