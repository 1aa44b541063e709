// This header is the seam between the platform core and a backend. The core
// (this folder) keeps the Win32 rules once: classes, the records behind HWND,
// HDC and HGLRC, the message queue, the default window procedure, the cursor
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

// The backend defines its window.
struct Window;
// The backend defines its GL context.
struct Context;

// A request holds what CreateWindowExA asks the backend for.
struct WindowRequest {
    const char* title;
    // These give the outer rectangle, in device pixels.
    int x, y, width, height;
    // A popup has no frame.
    bool popup;
    bool resizable;
    // The window is a popup made while a display mode of the program's is in
    // force, so it covers the screen.
    bool coversScreen;
};

// A message is a native event, already in Win32's terms. Sizes are in device
// pixels; a WM_DPICHANGED carries the new dots per inch alone, and the core
// adds the rectangle it suggests.
struct Message {
    // A null window leaves the address to the core: keys go to the focus
    // window, a close request to the focus or any window.
    Window* window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

// A button is one of a box's, as the core lays them out for the box's type.
struct BoxButton {
    int id;
    const char* label;
    bool enterDefault;
    bool escapeDefault;
};

// A box holds what MessageBoxA asks the backend to show.
struct Box {
    // The owner may be null.
    Window* owner;
    const char* text;
    const char* caption;
    // The type holds the program's MB_ flags; the icon is in MB_ICONMASK.
    UINT type;
    const BoxButton* buttons;
    int buttonCount;
};

// ShowBox returns this when the box was closed without a button.
constexpr int boxClosed = 0;
// ShowBox returns this when no box can be shown here.
constexpr int boxNotShown = -1;

// A mode is one display mode the screen offers. Modes are told apart by their
// size alone, since the depth cannot change here.
struct Mode {
    int width, height;
    // The index is the backend's own number for the mode.
    int index;
    // A mode of any size stands for every size: a covering window fills the
    // screen at the screen's own (Wayland).
    bool anySize = false;
};

// Returns, at any time, whether the backend watches the core's calls: hears of
// each through TraceCall and may make some fail through CallFails. The real
// backends do not, and the core then builds no trace for them.
bool WatchesCalls();

// Called, where the backend watches the calls, on entry to each Win32 function
// of the core, with its name and, for those that build or tear down, its
// arguments in short; the four of every loop pass (PeekMessageA,
// TranslateMessage, DispatchMessageA, SwapBuffers) do not call it.
void TraceCall(const char* function, const std::string& detail);

// Called right after TraceCall, only for the functions in fallibleFunctions
// below; returning true makes the call fail as Win32 reports it.
bool CallFails(const char* function);

// Called from GetModuleFileNameA; sets `path` to the path of the program's
// own file, never empty, and returns true, or returns false when it cannot
// be known.
bool ProgramPath(std::string* path);

// Called when the first window class is registered, until it succeeds once,
// and after StopDisplay again for the next class, window or display mode.
// Returns false when there is no display to work with. The core then sets the
// cursor as its counter says.
bool StartDisplay();

// Called with the display started, once no window and no GL context is left;
// returns whether the display must stop now and start afresh for the next
// window. Otherwise it stays up until the process ends, so that F1 does not
// reconnect to the screen.
bool DisplayEndsWithLastWindow();

// Called when DisplayEndsWithLastWindow holds; the display and all it held go.
void StopDisplay();

// Called from CreateWindowExA, with the display started, the class known and
// a size of at least 1x1. The window stays hidden until ShowWindow. Returns
// null on failure.
Window* CreateWindow(const WindowRequest& request);

// Called from DestroyWindow, for a window CreateWindow made and not yet
// destroyed, with no context current on it. Nothing refers to the window
// afterwards.
void DestroyWindow(Window* window);

// Called from ShowWindow for a live window. A window made to cover the screen
// covers it, in the display mode in force, from when it is first shown.
void ShowWindow(Window* window);

// Called from SetForegroundWindow for a live window; brings it to the front
// of the others.
void RaiseWindow(Window* window);

// Called from SetFocus for a live window, which then takes the keys. The core
// sends keys the system reports without a window to it meanwhile.
void FocusWindow(Window* window);

// Called from SetWindowPos for a live window; sets its outer rectangle, in
// device pixels.
void PlaceWindow(Window* window, int x, int y, int width, int height);

// Called from GetClientRect and SetWindowPos for a live window; gives its
// client area in device pixels, the size of what GL draws into.
void ClientSize(Window* window, int* width, int* height);

// Called from GetDpiForSystem, with the display started, until it first
// answers; returns the screen's dots per inch, USER_DEFAULT_SCREEN_DPI at a
// scale of 100 %.
UINT ScreenDpi();

// Called from CreateWindowExA and GetDpiForWindow for a live window; returns
// the dots per inch of the screen it is on. When they change, NextMessage
// reports WM_DPICHANGED.
UINT WindowDpi(Window* window);

// Called from SystemParametersInfoA, with the display started; returns the
// part of the screen that windows may cover, in device pixels.
RECT WorkArea();

// Called from SetPixelFormat, once per window, before any context is created
// on it. The request is the program's own; returns false when it cannot be
// met.
bool SetPixelFormat(Window* window, const PIXELFORMATDESCRIPTOR& request);

// Called with the display started, from ShowCursor whenever the counter
// crosses between shown and hidden, and each time the display starts.
void SetCursorVisible(bool visible);

// Called from PeekMessageA, with the display started, when nothing the
// program posted matches; gives the next event, or returns false when none is
// waiting. It never waits.
bool NextMessage(Message* message);

// Called from TranslateMessage, with the display started, for the WM_KEYDOWN
// just taken; returns the character that press typed, or 0. Escape, Enter,
// Backspace and Tab are the core's own.
WPARAM CharacterTyped(WPARAM key);

// Called from MessageBoxA at any time, also before the display has started
// (the start-up question comes first); shows the box modally and returns the
// id of the button pressed, boxClosed or boxNotShown. The buttons and their
// Enter and Escape defaults are the core's.
int ShowBox(const Box& box);

// Called from wglCreateContext for a live window whose pixel format is set;
// leaves the current context as it was. Returns null on failure.
Context* CreateContext(Window* window);

// Called from wglMakeCurrent. When both are null, no context is current
// afterwards; otherwise they are a live window with its pixel format and a
// live context.
bool MakeCurrent(Window* window, Context* context);

// Called from wglDeleteContext for a live context that is not current.
// Nothing refers to it afterwards.
void DeleteContext(Context* context);

// Called from SwapBuffers for a live window with a pixel format.
void Swap(Window* window);

// Called from ChangeDisplaySettingsA, with the display started; returns every
// mode the screen offers. Where any size can be asked for, the last one is of
// anySize.
std::vector<Mode> ScreenModes();

// Called from ChangeDisplaySettingsA with one of ScreenModes, while no mode of
// the program's is in force; returns false when the mode cannot be set. Where
// the system changes modes by itself (X11) the screen is in the mode on
// return; elsewhere (Wayland) the next window made to cover the screen takes
// it.
bool SetDisplayMode(const Mode& mode);

// Called from ChangeDisplaySettingsA, only while a mode SetDisplayMode set is
// in force; puts the desktop's own mode back.
void RestoreDisplayMode();

}  // namespace native

namespace platform_core {

// These are the core's Win32 functions that can fail and report it: the only
// ones that ask native::CallFails, so the only ones a test can make fail.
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

// Returns whether `function` is one of fallibleFunctions; callable at any time.
bool CanFail(const std::string& function);

// Called by a backend that runs the program several times in one process (the
// tests); forgets every class, window, context, posted message and counter
// without calling the backend. The backend drops its own records itself.
void Forget();

}  // namespace platform_core
