// This header holds the core's records and state, which its files share.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/held.h"
#include "platform/core/native.h"

// A device context is either a window's own (class style CS_OWNDC) or one
// that GetDC made for this use and ReleaseDC gives back.
struct HDC__ {
    HWND window;
};

// A window lives from CreateWindowExA until DestroyWindow.
struct HWND__ {
    std::string className;
    WNDPROC procedure;
    bool ownDc;
    bool visible;
    // The pixel format stays 0 until SetPixelFormat.
    int pixelFormat;
    // The rectangle is the outer one last asked for, in device pixels.
    RECT rect;
    // The dots per inch are those of the screen the window is on, as last
    // reported.
    UINT dpi;
    // This is the rectangle the last WM_DPICHANGED points at.
    RECT suggested;
    native::Window* native;
    // The window's own device context is used when its class asks for one.
    HDC__ deviceContext;
};

// A rendering context lives from wglCreateContext until wglDeleteContext.
struct HGLRC__ {
    native::Context* native;
};

namespace platform_core {

// A class is kept under its own copy of its name, from RegisterClassA until
// UnregisterClassA.
struct WindowClass {
    std::string name;
    WNDCLASSA fields;
};

// The state holds everything the core keeps; Forget clears it.
struct State {
    std::vector<WindowClass> classes;
    ATOM nextAtom;
    // A class is registered once; the display starts only from then on.
    bool classRegistered;
    bool displayStarted;
    std::vector<std::unique_ptr<HWND__>> windows;
    std::vector<std::unique_ptr<HDC__>> lentDeviceContexts;
    std::vector<std::unique_ptr<HGLRC__>> renderContexts;
    HGLRC current;
    // This is the window the current context draws into.
    HWND currentOn;
    HWND focus;
    int cursorCount;
    // The system's dots per inch stay 0 until the display is first asked.
    UINT systemDpi;
    bool modeSet;
    // The messages posted wait here, oldest first; the queue stays short.
    std::vector<MSG> posted;
};

// Returns the one State; callable at any time.
State& Core();

// Trace and Refused are called on entry to every Win32 function of the core:
// Trace by those that cannot fail, Refused, which also asks whether the call
// is to fail, by those of fallibleFunctions. Only a backend that watches the
// calls hears of them, so the detail comes from `buildDetail`, which is called
// only then.
template <typename BuildDetail>
void Trace(const char* function, BuildDetail buildDetail)
{
    if (native::WatchesCalls()) native::TraceCall(function, buildDetail());
}

template <typename BuildDetail>
bool Refused(const char* function, BuildDetail buildDetail)
{
    if (!native::WatchesCalls()) return false;
    native::TraceCall(function, buildDetail());
    return CanFail(function) && native::CallFails(function);
}

// These give the call no detail, or a text it holds already.
inline void Trace(const char* function, const char* detail = "")
{
    Trace(function, [detail] { return std::string(detail); });
}

inline bool Refused(const char* function, const char* detail = "")
{
    return Refused(function, [detail] { return std::string(detail); });
}

// Returns the value in hexadecimal, for a trace's detail.
std::string Hex(DWORD value);

// Called before anything that needs the display; starts it when it is not
// up, once a class has been registered, and returns false without one.
bool DisplayUp();

// Called after a window or context goes; once none of either is left, it
// stops the display where the display ends with them.
void StopDisplayIfUnused();

// Called when the current context or the window it draws into goes, and from
// wglMakeCurrent without a context. Nothing is current afterwards in the
// core's record, whatever the native system answers; returns false when the
// system refused.
bool ReleaseCurrentContext();

// These tell, at any time, whether a handle is one the core holds, and which
// window holds a backend's window (null for none).
bool IsLiveWindow(HWND window);
HWND WindowOf(const native::Window* window);
bool IsLiveDeviceContext(HDC deviceContext);

// Calls a live window's procedure, as SendMessage does.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Returns the rectangle a window is to take for a WM_DPICHANGED that reports
// its new dots per inch.
LPARAM SuggestRectangle(HWND window, UINT dpi);

// Called when a window is destroyed; its messages still posted go with it.
void DropMessagesFor(HWND window);

}  // namespace platform_core
