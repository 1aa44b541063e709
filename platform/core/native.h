// The seam between the platform core and a backend. The core (this folder)
// keeps the Win32 rules once: classes, the records behind HWND, HDC and
// HGLRC, the message queue, the default window procedure, the cursor
// counter, the message-box answers, display-mode bookkeeping, the choice of
// pixel format, which calls can fail and when the display is up. A backend
// does only what the native system must do, through the functions below,
// which every backend defines for the core to call; a program links one
// backend.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace native {

struct Window;   // the backend's window
struct Context;  // the backend's GL context

struct WindowRequest {
    const char* title;
    int x, y, width, height;  // the outer rectangle, in device pixels
    bool popup;               // no frame
    bool resizable;
    bool coversScreen;  // a popup made while a display mode of the program's is in force
};
// What CreateWindowExA asks the backend for.

struct Message {
    Window* window;  // null: the core addresses it (keys to the focus window, a close request to the focus or any
                     // window)
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};
// A native event, already in Win32's terms. Sizes are in device pixels; a
// WM_DPICHANGED carries the new dots per inch alone, and the core adds the
// rectangle it suggests.

struct BoxButton {
    int id;
    const char* label;
    bool enterDefault;
    bool escapeDefault;
};
// One button of a box, as the core lays it out for the box's type.

struct Box {
    Window* owner;  // may be null
    const char* text;
    const char* caption;
    UINT type;  // the program's MB_ flags; the icon is in MB_ICONMASK
    const BoxButton* buttons;
    int buttonCount;
};
// What MessageBoxA asks the backend to show.

constexpr int boxClosed = 0;     // closed without a button
constexpr int boxNotShown = -1;  // no box can be shown here

struct Mode {
    int width, height;
    int index;  // the backend's own number for it
    bool anySize =
        false;  // stands for every size: a covering window fills the screen at the screen's own (Wayland)
};
// A display mode the screen offers. Modes are told apart by their size
// alone: the depth cannot change here.

void TraceCall(const char* function, const std::string& detail);
// On entry to each Win32 function of the core, with its name and, for those
// that build or tear down, its arguments in short; not for the four of every
// loop pass (PeekMessageA, TranslateMessage, DispatchMessageA, SwapBuffers).
// The real backend keeps no trace.

bool CallFails(const char* function);
// Right after TraceCall, only for the functions in fallibleFunctions below:
// true makes the call fail as Win32 reports it. The real backend fails none.

std::string ProgramPath();
// From GetModuleFileNameA: the path of the program's own file, or empty
// when it cannot be known.

bool StartDisplay();
// When the first window class is registered, until it succeeds once; after
// StopDisplay, again, for the next class, window or display mode. False
// when there is no display to work with. The core then sets the cursor as
// its counter says.

bool DisplayEndsWithLastWindow();
// With the display started, once no window and no GL context is left:
// whether the display must stop now and start afresh for the next window.
// Otherwise it stays up until the process ends, so that F1 does not
// reconnect to the screen.

void StopDisplay();
// When DisplayEndsWithLastWindow holds: the display and all it held go.

Window* CreateWindow(const WindowRequest& request);
// From CreateWindowExA, with the display started, the class known and a
// size of at least 1x1. The window stays hidden until ShowWindow. Null on
// failure.

void DestroyWindow(Window* window);
// From DestroyWindow, for a window CreateWindow made and not yet destroyed,
// with no context current on it. Nothing refers to it afterwards.

void ShowWindow(Window* window);
// From ShowWindow. The window is alive. One made to cover the screen does
// so, in the display mode in force, from when it is first shown.

void RaiseWindow(Window* window);
// From SetForegroundWindow, for a live window: to the front of the others.

void FocusWindow(Window* window);
// From SetFocus, for a live window: keys go to it. The core sends keys the
// system reports without a window to it meanwhile.

void PlaceWindow(Window* window, int x, int y, int width, int height);
// From SetWindowPos, for a live window: its outer rectangle, in device pixels.

void ClientSize(Window* window, int* width, int* height);
// From GetClientRect and SetWindowPos, for a live window: its client area in
// device pixels, the size of what GL draws into.

UINT ScreenDpi();
// From GetDpiForSystem, with the display started, until it first answers:
// the screen's dots per inch, USER_DEFAULT_SCREEN_DPI at a scale of 100 %.

UINT WindowDpi(Window* window);
// From CreateWindowExA and GetDpiForWindow, for a live window: the dots per
// inch of the screen it is on. When they change, NextMessage reports
// WM_DPICHANGED.

RECT WorkArea();
// From SystemParametersInfoA, with the display started: the part of the
// screen that windows may cover, in device pixels.

bool SetPixelFormat(Window* window, const PIXELFORMATDESCRIPTOR& request);
// From SetPixelFormat, once per window, before any context is created on
// it. The request is the program's own; false when it cannot be met.

void SetCursorVisible(bool visible);
// With the display started: from ShowCursor whenever the counter crosses
// between shown and hidden, and each time the display starts.

bool NextMessage(Message* message);
// From PeekMessageA, with the display started, when nothing the program
// posted matches: the next event, or false when none is waiting. Never waits.

WPARAM CharacterTyped(WPARAM key);
// From TranslateMessage, with the display started, for the WM_KEYDOWN just
// taken: the character that press typed, or 0. Escape, Enter, Backspace and
// Tab are the core's own.

int ShowBox(const Box& box);
// From MessageBoxA, at any time, before the display has started too (the
// start-up question comes first): shows the box modally and returns the id
// of the button pressed, boxClosed or boxNotShown. The buttons and their
// Enter and Escape defaults are the core's.

Context* CreateContext(Window* window);
// From wglCreateContext, for a live window whose pixel format is set. Leaves
// the current context as it was. Null on failure.

bool MakeCurrent(Window* window, Context* context);
// From wglMakeCurrent. Both null: no context current afterwards. Otherwise a
// live window with its pixel format and a live context.

void DeleteContext(Context* context);
// From wglDeleteContext, for a live context that is not current. Nothing
// refers to it afterwards.

void Swap(Window* window);
// From SwapBuffers, for a live window with a pixel format.

std::vector<Mode> ScreenModes();
// From ChangeDisplaySettingsA, with the display started: every mode the
// screen offers; one of anySize, last, where any size can be asked for.

bool SetDisplayMode(const Mode& mode);
// From ChangeDisplaySettingsA, with one of ScreenModes and no mode of the
// program's in force; false when it cannot be set. Where the system changes
// modes by itself (X11) the screen is in it on return; elsewhere (Wayland)
// the next window made to cover the screen takes it.

void RestoreDisplayMode();
// From ChangeDisplaySettingsA, only while a mode SetDisplayMode set is in
// force: the desktop's own mode again.

}  // namespace native

namespace platform_core {

constexpr const char* fallibleFunctions[] = {
    "RegisterClassA",
    "UnregisterClassA",
    "ChangeDisplaySettingsA",
    "CreateWindowExA",
    "DestroyWindow",
    "SetForegroundWindow",
    "GetDC",
    "ReleaseDC",
    "ChoosePixelFormat",
    "SetPixelFormat",
    "wglCreateContext",
    "wglMakeCurrent",
    "wglDeleteContext",
};
// The core's Win32 functions that can fail and report it: the only ones that
// ask native::CallFails, so the only ones a test can make fail.

bool CanFail(const std::string& function);
// Any time: whether `function` is one of fallibleFunctions.

void Forget();
// For a backend that runs the program several times in one process (the
// tests): forgets every class, window, context, posted message and counter
// without calling the backend. The backend drops its own records itself.

}  // namespace platform_core
