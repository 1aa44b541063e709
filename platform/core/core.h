// The core's records and state, shared by its files.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/held.h"
#include "platform/core/native.h"

struct HDC__ {
    HWND window;
};
// A device context: a window's own (class style CS_OWNDC), or one that GetDC
// made for this use and ReleaseDC gives back.

struct HWND__ {
    std::string className;
    WNDPROC procedure;
    bool ownDc;
    bool visible;
    int pixelFormat;  // 0 until SetPixelFormat
    RECT rect;        // the outer rectangle last asked for, in device pixels
    UINT dpi;         // of the screen it is on, as last reported
    RECT suggested;   // what the last WM_DPICHANGED points at
    native::Window* native;
    HDC__ deviceContext;  // the own one, when the class asks for it
};
// A window, from CreateWindowExA until DestroyWindow.

struct HGLRC__ {
    native::Context* native;
};
// A rendering context, from wglCreateContext until wglDeleteContext.

namespace platform_core {

struct State {
    std::map<std::string, WNDCLASSA> classes;
    ATOM nextAtom;
    bool classRegistered;  // once: the display starts only from then on
    bool displayStarted;
    std::vector<std::unique_ptr<HWND__>> windows;
    std::vector<std::unique_ptr<HDC__>> lentDeviceContexts;
    std::vector<std::unique_ptr<HGLRC__>> renderContexts;
    HGLRC current;
    HWND currentOn;  // the window the current context draws into
    HWND focus;
    int cursorCount;
    UINT systemDpi;  // 0 until the display is first asked
    bool modeSet;
    std::deque<MSG> posted;
};
// Everything the core holds; Forget clears it.

State& Core();
// Any time: the one State.

void Trace(const char* function, const std::string& detail = {});
bool Refused(const char* function, const std::string& detail = {});
// On entry to every Win32 function of the core: Trace for those that cannot
// fail, Refused, which also asks whether the call is to fail, for those of
// fallibleFunctions.

std::string Hex(DWORD value);
// For a trace's detail: the value in hexadecimal.

bool DisplayUp();
// Before anything that needs the display: starts it when it is not up, once
// a class has been registered; false without one.

void StopDisplayIfUnused();
// After a window or context goes: once none of either is left, stops the
// display where it ends with them.

bool ReleaseCurrentContext();
// When the current context or the window it draws into goes, and from
// wglMakeCurrent without a context: nothing is current afterwards, in the
// core's record whatever the native system answers; false when it refused.

bool IsLiveWindow(HWND window);
HWND WindowOf(const native::Window* window);
bool IsLiveDeviceContext(HDC deviceContext);
// Any time: whether a handle is one the core holds, and the window that
// holds a backend's window (null for none).

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For a live window: calls its procedure, as SendMessage does.

LPARAM SuggestRectangle(HWND window, UINT dpi);
// For a WM_DPICHANGED that reports the window's new dots per inch: the
// rectangle the window is to take for them.

void DropMessagesFor(HWND window);
// When a window is destroyed: its messages still posted go with it.

}  // namespace platform_core
