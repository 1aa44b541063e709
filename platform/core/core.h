// The core's records and state, shared by its files.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/native.h"

// A device context: a window's own (class style CS_OWNDC), or one that GetDC
// made for this use and ReleaseDC gives back.
struct HDC__ {
    HWND window;
};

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

struct HGLRC__ {
    native::Context* native;
};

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

State& Core();

// Where the record of a handle is among those held, or end().
template <typename Record>
auto FindHeld(std::vector<std::unique_ptr<Record>>& held, const Record* wanted)
{
    return std::find_if(held.begin(), held.end(), [wanted](const auto& record) { return record.get() == wanted; });
}

// Every Win32 function of the core traces its call; one of fallibleFunctions
// also asks whether it is to fail.
void Trace(const char* function, const std::string& detail = {});
bool Refused(const char* function, const std::string& detail = {});
std::string Hex(DWORD value);

// Starts the display when it is not up, once a class has been registered.
bool DisplayUp();
// Once no window and no context is left, where the display ends with them.
void StopDisplayIfUnused();
// When the current context or the window it draws into goes, and from
// wglMakeCurrent without a context: nothing is current afterwards, in the
// core's record whatever the native system answers; false when it refused.
bool ReleaseCurrentContext();

bool IsLiveWindow(HWND window);
HWND WindowOf(const native::Window* window);
bool IsLiveDeviceContext(HDC deviceContext);

// Calls the window's procedure, as SendMessage does.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's rectangle for its new dots per inch, for the WM_DPICHANGED
// that reports them to take.
LPARAM SuggestRectangle(HWND window, UINT dpi);
void DropMessagesFor(HWND window);

}  // namespace platform_core
