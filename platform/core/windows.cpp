// This file keeps the rules of the module, the window classes, the cursor,
// the display mode, the windows and the focus.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/core/core.h"

using platform_core::Core;
using platform_core::Hex;
using platform_core::Refused;
using platform_core::Trace;

struct HINSTANCE__ {
    int unused;
};
struct HICON__ {
    int unused;
};
struct HCURSOR__ {
    int unused;
};

namespace {

constexpr ATOM firstClassAtom = 0xC000;

HINSTANCE__ programModule;
HICON__ logoIcon;
HCURSOR__ arrowCursor;

platform_core::State Fresh()
{
    platform_core::State fresh{};
    fresh.nextAtom = firstClassAtom;
    return fresh;
}

// The screen cannot change its colour depth here, so a mode of the size
// asked for at the screen's own depth counts as the one asked for.
bool Fits(const native::Mode& offered, const DEVMODEA& wanted)
{
    if (offered.anySize) return true;
    if ((wanted.dmFields & DM_PELSWIDTH) && offered.width != static_cast<int>(wanted.dmPelsWidth)) return false;
    return !(wanted.dmFields & DM_PELSHEIGHT) || offered.height == static_cast<int>(wanted.dmPelsHeight);
}

LONG SetDisplayMode(const DEVMODEA& wanted)
{
    for (const native::Mode& offered : native::ScreenModes()) {
        if (!Fits(offered, wanted)) continue;
        if (!native::SetDisplayMode(offered)) return DISP_CHANGE_FAILED;
        Core().modeSet = true;
        return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

// Returns "x,y widthxheight", for a trace's detail.
std::string Placement(int x, int y, int width, int height)
{
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
}

auto FindClass(const char* name)
{
    auto& classes = Core().classes;
    return std::find_if(classes.begin(), classes.end(),
                        [name](const platform_core::WindowClass& held) { return held.name == name; });
}

std::string ModeDetail(const DEVMODEA& mode, DWORD flags)
{
    return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
           std::to_string(mode.dmBitsPerPel) + " fields=" + Hex(mode.dmFields) +
           " size=" + std::to_string(mode.dmSize) + " flags=" + Hex(flags);
}

}  // namespace

namespace platform_core {

State& Core()
{
    static State state = Fresh();
    return state;
}

void Forget() { Core() = Fresh(); }

// Unless the backend's display ends with the last window, it stays up from
// the first class on until the process ends: unregistering the class on
// every F1 must not reconnect to the screen. The system closes it at exit;
// closing it from an exit handler would hang when the exit comes from the
// display connection's own I/O error.
bool DisplayUp()
{
    auto& core = Core();
    if (core.displayStarted) return true;
    if (!core.classRegistered || !native::StartDisplay()) return false;
    core.displayStarted = true;
    native::SetCursorVisible(core.cursorCount >= 0);
    return true;
}

void StopDisplayIfUnused()
{
    auto& core = Core();
    if (!core.displayStarted || !core.windows.empty() || !core.renderContexts.empty()) return;
    if (!native::DisplayEndsWithLastWindow()) return;
    native::StopDisplay();
    core.displayStarted = false;
}

bool CanFail(const std::string& function)
{
    return std::find(std::begin(fallibleFunctions), std::end(fallibleFunctions), function) !=
           std::end(fallibleFunctions);
}

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// The window is scaled about its top left corner, which stays where it is.
LPARAM SuggestRectangle(HWND window, UINT dpi)
{
    const RECT& now = window->rect;
    const auto scaled = [&](LONG length) {
        return static_cast<LONG>(static_cast<long long>(length) * dpi / window->dpi);
    };
    window->suggested =
        RECT{now.left, now.top, now.left + scaled(now.right - now.left), now.top + scaled(now.bottom - now.top)};
    window->dpi = dpi;
    return reinterpret_cast<LPARAM>(&window->suggested);
}

bool IsLiveWindow(HWND window) { return window && held::Find(Core().windows, window) != Core().windows.end(); }

HWND WindowOf(const native::Window* window)
{
    for (const auto& held : Core().windows)
        if (held->native == window) return held.get();
    return nullptr;
}

}  // namespace platform_core

HINSTANCE GetModuleHandleA(LPCSTR moduleName)
{
    Trace("GetModuleHandleA");
    return moduleName ? nullptr : &programModule;
}

// Returns the length written without the terminator, or `size` when the name
// was cut short to fit.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    Trace("GetModuleFileNameA");
    std::string path;
    if (module || !native::ProgramPath(&path) || !fileName || size == 0) return 0;
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    path.copy(fileName, copied);
    fileName[copied] = '\0';
    return path.size() < size ? static_cast<DWORD>(copied) : size;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    if (Refused("RegisterClassA", windowClass->lpszClassName)) return 0;
    auto& core = Core();
    if (FindClass(windowClass->lpszClassName) != core.classes.end()) return 0;
    core.classRegistered = true;
    if (!platform_core::DisplayUp()) return 0;
    core.classes.push_back({windowClass->lpszClassName, *windowClass});
    return core.nextAtom++;
}

// A class is only given up once none of its windows is left.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className || Refused("UnregisterClassA", className)) return FALSE;
    auto& core = Core();
    const auto found = FindClass(className);
    if (found == core.classes.end()) return FALSE;
    for (const auto& window : core.windows)
        if (window->className == className) return FALSE;
    core.classes.erase(found);
    return TRUE;
}

// Only the stock resources exist.
HICON LoadIconA(HINSTANCE instance, LPCSTR iconName)
{
    Trace("LoadIconA");
    return !instance && iconName == IDI_WINLOGO ? &logoIcon : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName)
{
    Trace("LoadCursorA");
    return !instance && cursorName == IDC_ARROW ? &arrowCursor : nullptr;
}

// The cursor shows while the display counter is 0 or more.
int ShowCursor(BOOL show)
{
    Trace("ShowCursor", show ? "TRUE" : "FALSE");
    auto& core = Core();
    const bool wasVisible = core.cursorCount >= 0;
    core.cursorCount += show ? 1 : -1;
    const bool visible = core.cursorCount >= 0;
    if (core.displayStarted && visible != wasVisible) native::SetCursorVisible(visible);
    return core.cursorCount;
}

// A null mode goes back to the desktop's own.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    auto& core = Core();
    if (!mode) {
        Trace("ChangeDisplaySettingsA", "restore");
        if (core.modeSet) native::RestoreDisplayMode();
        core.modeSet = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (Refused("ChangeDisplaySettingsA", [=] { return ModeDetail(*mode, flags); }) || !platform_core::DisplayUp())
        return DISP_CHANGE_FAILED;
    if (core.modeSet) native::RestoreDisplayMode();
    core.modeSet = false;
    return SetDisplayMode(*mode);
}

// The system's dots per inch stay what they were first read as, for the
// whole process.
UINT GetDpiForSystem()
{
    Trace("GetDpiForSystem");
    auto& core = Core();
    if (core.systemDpi == 0 && platform_core::DisplayUp()) core.systemDpi = native::ScreenDpi();
    return core.systemDpi != 0 ? core.systemDpi : USER_DEFAULT_SCREEN_DPI;
}

UINT GetDpiForWindow(HWND window)
{
    Trace("GetDpiForWindow");
    return platform_core::IsLiveWindow(window) ? native::WindowDpi(window->native) : 0;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT)
{
    Trace("SystemParametersInfoA", [action] { return Hex(action); });
    if (action != SPI_GETWORKAREA || !param || !platform_core::DisplayUp()) return FALSE;
    *static_cast<RECT*>(param) = native::WorkArea();
    return TRUE;
}

// The window manager draws the frame outside the client area, at any scale.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD)
{
    Trace("AdjustWindowRectEx");
    return rect ? TRUE : FALSE;
}

BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD, BOOL, DWORD, UINT dpi)
{
    Trace("AdjustWindowRectExForDpi", [dpi] { return std::to_string(dpi); });
    return rect ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    Trace("GetClientRect");
    if (!rect || !platform_core::IsLiveWindow(window)) return FALSE;
    int width = 0, height = 0;
    native::ClientSize(window->native, &width, &height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

// Neither the stacking order nor the activation changes here; the window
// procedure hears of the new client size at once.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT)
{
    Trace("SetWindowPos", [=] { return Placement(x, y, width, height); });
    if (!platform_core::IsLiveWindow(window) || width <= 0 || height <= 0) return FALSE;
    native::PlaceWindow(window->native, x, y, width, height);
    window->rect = RECT{x, y, x + width, y + height};
    RECT client{};
    GetClientRect(window, &client);
    platform_core::Send(window, WM_SIZE, SIZE_RESTORED,
                        MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
    return TRUE;
}

// A window needs an area, since neither X11 nor an offscreen buffer makes one
// of none.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*)
{
    const std::string title = windowName ? windowName : "";
    const auto detail = [&] {
        return title + " ex=" + Hex(exStyle) + " style=" + Hex(style) + " at " + Placement(x, y, width, height);
    };
    if (Refused("CreateWindowExA", detail)) return nullptr;
    auto& core = Core();
    const auto found = className ? FindClass(className) : core.classes.end();
    if (found == core.classes.end() || width <= 0 || height <= 0 || !platform_core::DisplayUp()) return nullptr;

    const bool popup = (style & WS_POPUP) != 0;
    const native::WindowRequest request{
        title.c_str(), x, y, width, height, popup, (style & WS_THICKFRAME) != 0, popup && core.modeSet};
    native::Window* made = native::CreateWindow(request);
    if (!made) return nullptr;
    auto window = std::make_unique<HWND__>();
    window->className = className;
    window->procedure = found->fields.lpfnWndProc;
    window->ownDc = (found->fields.style & CS_OWNDC) != 0;
    window->native = made;
    window->rect = RECT{x, y, x + width, y + height};
    window->dpi = native::WindowDpi(made);
    window->deviceContext.window = window.get();
    core.windows.push_back(std::move(window));
    return core.windows.back().get();
}

// Its messages still queued go with it, and so do the device contexts lent for
// it.
BOOL DestroyWindow(HWND window)
{
    if (Refused("DestroyWindow") || !platform_core::IsLiveWindow(window)) return FALSE;
    auto& core = Core();
    if (core.focus == window) core.focus = nullptr;
    if (core.current && core.currentOn == window) platform_core::ReleaseCurrentContext();
    platform_core::DropMessagesFor(window);
    auto& lent = core.lentDeviceContexts;
    lent.erase(std::remove_if(lent.begin(), lent.end(), [window](const auto& dc) { return dc->window == window; }),
               lent.end());
    native::DestroyWindow(window->native);
    held::Drop(core.windows, window);
    platform_core::StopDisplayIfUnused();
    return TRUE;
}

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command)
{
    Trace("ShowWindow", [command] { return std::to_string(command); });
    if (!platform_core::IsLiveWindow(window)) return FALSE;
    const bool wasVisible = window->visible;
    native::ShowWindow(window->native);
    window->visible = true;
    return wasVisible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window)
{
    if (Refused("SetForegroundWindow") || !platform_core::IsLiveWindow(window)) return FALSE;
    native::RaiseWindow(window->native);
    return TRUE;
}

// Keys go to the focus window from here on, also those the native system
// reports before it has caught up. The focus window asked again changes
// nothing, so the native system reports no new activation.
HWND SetFocus(HWND window)
{
    Trace("SetFocus");
    auto& core = Core();
    if (window && !platform_core::IsLiveWindow(window)) return nullptr;
    const HWND previous = core.focus;
    if (window && window != previous) native::FocusWindow(window->native);
    core.focus = window;
    return previous;
}

HWND GetFocus()
{
    Trace("GetFocus");
    return Core().focus;
}
