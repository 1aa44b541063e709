// The real platform on SDL2: module, window classes, display mode, cursor,
// windows, device contexts, pixel formats and GL contexts. Registering the
// first window class starts SDL's video subsystem; unregistering the last one
// stops it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/sdl/sdl_backend.h"

struct HINSTANCE__ {
    int unused;
};
struct HICON__ {
    int unused;
};
// Created on first use: cursors need the video subsystem, LoadCursorA does not.
struct HCURSOR__ {
    SDL_SystemCursor shape;
    SDL_Cursor* cursor;
};
struct HGLRC__ {
    SDL_GLContext context;
};

namespace {

constexpr int onlyPixelFormat = 1;
constexpr ATOM firstClassAtom = 0xC000;

HINSTANCE__ programModule;
HICON__ logoIcon;
HCURSOR__ arrowCursor{SDL_SYSTEM_CURSOR_ARROW, nullptr};

struct Platform {
    std::map<std::string, WNDCLASSA> classes;
    ATOM nextAtom = firstClassAtom;
    std::vector<std::unique_ptr<HWND__>> windows;
    std::vector<std::unique_ptr<HGLRC__>> renderContexts;
    HWND focus = nullptr;
    int cursorDisplayCount = 0;
    std::optional<SDL_DisplayMode> fullscreenMode;  // accepted, applied when a popup appears
};

Platform& State()
{
    static Platform platform;
    return platform;
}

void ReportSdlError(const char* what) { std::fprintf(stderr, "%s: %s\n", what, SDL_GetError()); }

void ApplyCursorVisibility()
{
    SDL_ShowCursor(State().cursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// Without a reachable display SDL quietly draws off screen, where nobody
// would see the viewer; that driver is only taken when asked for by name.
bool IsOffscreenFallback()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return !SDL_GetHint(SDL_HINT_VIDEODRIVER) && driver && std::strcmp(driver, "offscreen") == 0;
}

// The X11 class of our windows is the name of the class they belong to.
bool StartVideo(const char* className)
{
    setenv("SDL_VIDEO_X11_WMCLASS", className, 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ReportSdlError("Cannot start the display");
        return false;
    }
    if (IsOffscreenFallback()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        std::fprintf(stderr, "Cannot start the display: no display found\n");
        return false;
    }
    // Held off only while one of our windows has the focus.
    SDL_EnableScreenSaver();
    ApplyCursorVisibility();
    sdl_backend::WatchTerminationSignals();
    return true;
}

void StopVideo()
{
    if (arrowCursor.cursor) {
        SDL_FreeCursor(arrowCursor.cursor);
        arrowCursor.cursor = nullptr;
    }
    State().fullscreenMode.reset();
    sdl_backend::RestoreTerminationSignals();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// On X11 the visual is fixed when the window is created, before the program
// picks its pixel format; windows start with the format programs usually ask for.
GlAttributes UsualAttributes()
{
    PIXELFORMATDESCRIPTOR usual{};
    usual.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    usual.iPixelType = PFD_TYPE_RGBA;
    usual.cColorBits = 16;
    usual.cDepthBits = 16;
    return GlAttributesFor(usual);
}

// Replaces the window's SDL window only once the new one exists.
bool CreateSdlWindow(HWND__& window, const GlAttributes& attributes)
{
    RequestGlAttributes(attributes);
    SDL_Window* created = SDL_CreateWindow(window.title.c_str(), window.x, window.y, window.width,
                                           window.height, window.sdlFlags);
    if (!created) {
        ReportSdlError("Cannot create the window");
        return false;
    }
    if (window.sdlWindow) SDL_DestroyWindow(window.sdlWindow);
    window.sdlWindow = created;
    window.glAttributes = attributes;
    return true;
}

Uint32 SdlFlagsFor(DWORD style)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

// Where the record of a handle is among those held, or end().
template <typename Record>
auto FindHeld(std::vector<std::unique_ptr<Record>>& held, const Record* wanted)
{
    return std::find_if(held.begin(), held.end(), [wanted](const auto& record) { return record.get() == wanted; });
}

bool IsLiveDeviceContext(HDC deviceContext)
{
    for (const auto& window : State().windows)
        if (&window->deviceContext == deviceContext) return true;
    return false;
}

bool IsLiveRenderContext(HGLRC renderContext)
{
    return FindHeld(State().renderContexts, renderContext) != State().renderContexts.end();
}

bool IsAccepted(const SDL_DisplayMode& offered, const DEVMODEA& wanted)
{
    if ((wanted.dmFields & DM_PELSWIDTH) && offered.w != static_cast<int>(wanted.dmPelsWidth))
        return false;
    return !(wanted.dmFields & DM_PELSHEIGHT) || offered.h == static_cast<int>(wanted.dmPelsHeight);
}

// X11 and Wayland cannot change the colour depth, so any depth will do.
std::optional<SDL_DisplayMode> OfferedMode(const DEVMODEA& wanted)
{
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode offered;
        if (SDL_GetDisplayMode(0, i, &offered) == 0 && IsAccepted(offered, wanted)) return offered;
    }
    return std::nullopt;
}

void EnterFullscreen(SDL_Window* window, const SDL_DisplayMode& mode)
{
    sdl_backend::GuardDesktopMode();
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        ReportSdlError("Cannot switch to fullscreen");
}

SDL_Cursor* StockCursor(HCURSOR stock)
{
    if (!stock->cursor) stock->cursor = SDL_CreateSystemCursor(stock->shape);
    return stock->cursor;
}

}  // namespace

namespace sdl_backend {

bool VideoRunning() { return !State().classes.empty(); }

bool IsLiveWindow(HWND window) { return FindHeld(State().windows, window) != State().windows.end(); }

HWND WindowWithSdlId(Uint32 windowId)
{
    for (const auto& held : State().windows)
        if (SDL_GetWindowID(held->sdlWindow) == windowId) return held.get();
    return nullptr;
}

HWND CloseRequestTarget()
{
    if (State().focus) return State().focus;
    return State().windows.empty() ? nullptr : State().windows.front().get();
}

void NoteFocusChange(HWND window, bool gained)
{
    if (gained) {
        State().focus = window;
        SDL_DisableScreenSaver();
    } else {
        if (State().focus == window) State().focus = nullptr;
        SDL_EnableScreenSaver();
    }
}

}  // namespace sdl_backend

HINSTANCE GetModuleHandleA(LPCSTR moduleName) { return moduleName ? nullptr : &programModule; }

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module || !fileName || size == 0) return 0;
    const ssize_t length = readlink("/proc/self/exe", fileName, size);
    if (length <= 0) return 0;
    if (static_cast<DWORD>(length) >= size) {
        fileName[size - 1] = '\0';
        return size;
    }
    fileName[length] = '\0';
    return static_cast<DWORD>(length);
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    auto& classes = State().classes;
    if (classes.count(windowClass->lpszClassName)) return 0;
    if (classes.empty() && !StartVideo(windowClass->lpszClassName)) return 0;
    classes.emplace(windowClass->lpszClassName, *windowClass);
    return State().nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    auto& classes = State().classes;
    const auto found = className ? classes.find(className) : classes.end();
    if (found == classes.end()) return FALSE;
    for (const auto& window : State().windows)
        if (window->className == className) return FALSE;
    classes.erase(found);
    if (classes.empty()) StopVideo();
    return TRUE;
}

// Only the stock resources exist; the window manager draws its own icon.
HICON LoadIconA(HINSTANCE instance, LPCSTR iconName)
{
    return !instance && iconName == IDI_WINLOGO ? &logoIcon : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName)
{
    return !instance && cursorName == IDC_ARROW ? &arrowCursor : nullptr;
}

int ShowCursor(BOOL show)
{
    State().cursorDisplayCount += show ? 1 : -1;
    if (sdl_backend::VideoRunning()) ApplyCursorVisibility();
    return State().cursorDisplayCount;
}

// A fullscreen mode is only accepted here; the switch happens when a popup
// window is shown. A null mode goes back to the desktop's own.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD)
{
    if (!mode) {
        State().fullscreenMode.reset();
        for (const auto& window : State().windows)
            if (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_FULLSCREEN)
                SDL_SetWindowFullscreen(window->sdlWindow, 0);
        sdl_backend::ReleaseDesktopModeGuard();
        return DISP_CHANGE_SUCCESSFUL;
    }
    if (!sdl_backend::VideoRunning()) return DISP_CHANGE_FAILED;
    State().fullscreenMode = OfferedMode(*mode);
    return State().fullscreenMode ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
}

// The window manager draws the frame outside the client area.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, void*)
{
    const auto& classes = State().classes;
    const auto found = className ? classes.find(className) : classes.end();
    if (found == classes.end()) return nullptr;

    auto window = std::make_unique<HWND__>();
    window->className = className;
    window->procedure = found->second.lpfnWndProc;
    window->cursor = found->second.hCursor;
    window->title = windowName ? windowName : "";
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->sdlFlags = SdlFlagsFor(style);
    window->popup = (style & WS_POPUP) != 0;
    window->deviceContext.window = window.get();
    if (!CreateSdlWindow(*window, UsualAttributes())) return nullptr;
    State().windows.push_back(std::move(window));
    return State().windows.back().get();
}

BOOL DestroyWindow(HWND window)
{
    if (!sdl_backend::IsLiveWindow(window)) return FALSE;
    if (State().focus == window) State().focus = nullptr;
    sdl_backend::DropMessagesFor(window);
    SDL_DestroyWindow(window->sdlWindow);
    State().windows.erase(FindHeld(State().windows, window));
    return TRUE;
}

BOOL ShowWindow(HWND window, int)
{
    if (!sdl_backend::IsLiveWindow(window)) return FALSE;
    const bool wasVisible = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_SHOWN) != 0;
    if (window->cursor) SDL_SetCursor(StockCursor(window->cursor));
    SDL_ShowWindow(window->sdlWindow);
    if (window->popup && State().fullscreenMode) EnterFullscreen(window->sdlWindow, *State().fullscreenMode);
    return wasVisible ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window)
{
    if (!sdl_backend::IsLiveWindow(window)) return FALSE;
    SDL_RaiseWindow(window->sdlWindow);
    return TRUE;
}

HWND SetFocus(HWND window)
{
    const HWND previous = State().focus;
    if (window && !sdl_backend::IsLiveWindow(window)) return nullptr;
    if (window) SDL_SetWindowInputFocus(window->sdlWindow);
    State().focus = window;
    return previous;
}

HWND GetFocus() { return State().focus; }

HDC GetDC(HWND window) { return sdl_backend::IsLiveWindow(window) ? &window->deviceContext : nullptr; }

int ReleaseDC(HWND window, HDC deviceContext)
{
    return IsLiveDeviceContext(deviceContext) && deviceContext->window == window ? 1 : 0;
}

// Every OpenGL RGBA request has a closest format; only one format is offered
// since SDL picks the real one.
int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request)
{
    if (!IsLiveDeviceContext(deviceContext) || !request) return 0;
    if (!(request->dwFlags & PFD_SUPPORT_OPENGL) || request->iPixelType != PFD_TYPE_RGBA) return 0;
    return onlyPixelFormat;
}

// A window's format is set once. When the request differs from what the
// hidden window was created with, the window is created again for it.
BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request)
{
    if (!IsLiveDeviceContext(deviceContext) || format != onlyPixelFormat || !request) return FALSE;
    HWND__& window = *deviceContext->window;
    if (window.pixelFormatSet) return FALSE;
    const GlAttributes wanted = GlAttributesFor(*request);
    if (wanted != window.glAttributes && !CreateSdlWindow(window, wanted)) return FALSE;
    window.pixelFormatSet = true;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext)
{
    if (!IsLiveDeviceContext(deviceContext)) return FALSE;
    SDL_GL_SwapWindow(deviceContext->window->sdlWindow);
    return TRUE;
}

// SDL makes a new context current; like WGL, this leaves the current one as it was.
HGLRC wglCreateContext(HDC deviceContext)
{
    if (!IsLiveDeviceContext(deviceContext) || !deviceContext->window->pixelFormatSet) return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(deviceContext->window->sdlWindow);
    if (!context) {
        ReportSdlError("Cannot create the GL context");
        return nullptr;
    }
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    State().renderContexts.push_back(std::make_unique<HGLRC__>(HGLRC__{context}));
    return State().renderContexts.back().get();
}

BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext)
{
    if (!renderContext) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? TRUE : FALSE;
    if (!IsLiveDeviceContext(deviceContext) || !IsLiveRenderContext(renderContext)) return FALSE;
    if (SDL_GL_MakeCurrent(deviceContext->window->sdlWindow, renderContext->context) != 0) {
        ReportSdlError("Cannot make the GL context current");
        return FALSE;
    }
    return TRUE;
}

BOOL wglDeleteContext(HGLRC renderContext)
{
    auto& contexts = State().renderContexts;
    auto held = FindHeld(contexts, renderContext);
    if (held == contexts.end()) return FALSE;
    SDL_GL_DeleteContext(renderContext->context);
    contexts.erase(held);
    return TRUE;
}
