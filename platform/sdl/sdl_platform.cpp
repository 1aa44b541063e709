// This file holds the SDL2 backend's windows, GL contexts and display.
//
// Implemented:
// - the display: SDL's video subsystem, on the drivers that show something
//   (SDL's offscreen one only when the user names it), Wayland's only where
//   a compositor's socket is; its kind chosen once it starts; on Wayland it
//   ends with the last window; without a display, one line on standard
//   error that says why
// - on X11, what the display refuses while a window or GL context is made
//   or made current fails that step (sdl_x11.cpp)
// - windows: created hidden, framed and resizable or popup, drawn at the
//   screen's full density and placed by the program (sdl_density.cpp);
//   shown, raised, given the input focus; created again when the program's
//   pixel format differs from the usual one they start with (X11 fixes the
//   visual early)
// - the stock arrow cursor, shown or hidden
// - the program's own path (/proc/self/exe); its file name is the windows'
//   WM_CLASS on X11 and their app id on Wayland
// - GL contexts on SDL's GL attributes, made current, deleted; buffer swaps
// - a window the core makes to cover the screen covers it (the modes
//   themselves are in sdl_display_mode.cpp)
// Left out:
// - window icons (the window manager draws its own), menus, child windows
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#ifdef KESTRAVIN_GLES2
#include "gl1es/gl1es.h"
#endif
#include "platform/core/held.h"
#include "platform/sdl/sdl_backend.h"

using sdl_backend::DisplayKind;
using sdl_backend::state;

sdl_backend::Backend sdl_backend::state;

namespace {

// Says why on standard error: what the display refused, or else SDL's word.
void ReportFailure(const char* what, const std::string& refused = {})
{
    std::fprintf(stderr, "%s: %s\n", what, refused.empty() ? SDL_GetError() : refused.c_str());
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// SDL tries its drivers in turn. Its last ones always start and draw where
// nobody would see the viewer; Wayland's, with no compositor to find, has
// libwayland complain on standard error. So unless the user names drivers,
// those that draw nowhere are left out, and Wayland's without a compositor.
std::string DriversToTry()
{
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
        if (sdl_backend::KindOfDriver(driver) == DisplayKind::wayland && sdl_backend::WaylandSocketPath().empty())
            continue;
        drivers += (drivers.empty() ? "" : ",") + driver;
    }
    return drivers;
}

// Returns why no display could be opened, for the message once none was.
std::string WhyNoDisplay()
{
    const std::string x11 = Environment("DISPLAY"), wayland = Environment("WAYLAND_DISPLAY");
    if (x11.empty() && wayland.empty()) return "DISPLAY and WAYLAND_DISPLAY are not set";
    std::string why = x11.empty() ? "" : "cannot open display " + x11;
    if (!wayland.empty()) why += (why.empty() ? "" : "; ") + std::string("no Wayland compositor at ") + wayland;
    return why;
}

// Reports SDL's error, or, when no display could be reached, why not.
void ReportNoDisplay(bool driversNamed)
{
    const bool noDisplay = !driversNamed && !sdl_backend::DisplayReachable();
    ReportFailure("Cannot start the display", noDisplay ? WhyNoDisplay() : std::string());
}

// On X11 the visual is fixed when the window is created, before the program
// picks its pixel format. Windows start with the format the viewer asks for
// (a test holds the two equal), double-buffered 16-bit colour with a 16-bit
// depth buffer, so that its SetPixelFormat needs no second window.
GlAttributes StartingAttributes()
{
    PIXELFORMATDESCRIPTOR usual{};
    usual.dwFlags = PFD_DOUBLEBUFFER;
    usual.cColorBits = 16;
    usual.cDepthBits = 16;
    return GlAttributesFor(usual);
}

// SDL unloads its GL library with the last GL window and loads it again
// with the next, which on X11 makes a window and a colormap to learn what
// GL offers, and leaves the colormap on the server: every F1 would leave
// one. A reference of our own keeps the library that the first window chose,
// with the attributes the program asked for.
void HoldGlLibrary()
{
    if (!state.glLibraryHeld) state.glLibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
}

// Replaces the window's SDL window only once the new one exists. Errors on
// GLX requests do not fail the window: with the first window SDL loads its
// GL library and makes a context of its own to learn what GL offers, and a
// display that refuses that context refuses the program's own in
// CreateContext, which reports it.
bool CreateSdlWindow(native::Window& window, const GlAttributes& attributes)
{
    RequestGlAttributes(attributes);
    const bool covering = window.coversScreen;
    sdl_backend::NoteXErrors();
    SDL_Window* created = SDL_CreateWindow(window.title.c_str(), window.x, window.y, window.width, window.height,
                                           window.sdlFlags | (covering ? sdl_backend::CoveringFlags() : 0));
    const std::string refused = sdl_backend::XErrorSoFar(created, false);
    if (created && !refused.empty()) sdl_backend::DestroySdlWindow(created);
    sdl_backend::StopNotingXErrors();
    if (!created || !refused.empty()) {
        ReportFailure("Cannot create the window", refused);
        return false;
    }
    if (covering) sdl_backend::PrepareToCover(created);
    HoldGlLibrary();
    if (window.sdlWindow) sdl_backend::DestroySdlWindow(window.sdlWindow);
    window.sdlWindow = created;
    window.glAttributes = attributes;
    return true;
}

// In the GLES 2 build the scene's GL 1.x starts afresh in each new context,
// as a GL 1.x context's own state would; a context whose driver refuses the
// layer's shaders cannot be made current, so that the program reports it.
#ifdef KESTRAVIN_GLES2
bool StartScene(native::Context& context)
{
    if (!context.started) context.started = Gl1esStartContext() != 0;
    return context.started;
}
#else
bool StartScene(native::Context&) { return true; }
#endif

}  // namespace

namespace sdl_backend {

bool DisplayReachable() { return !WaylandSocketPath().empty() || XDisplayOpens(); }

DisplayKind KindOfDriver(const std::string& driver)
{
    if (driver == "x11") return DisplayKind::x11;
    if (driver == "wayland") return DisplayKind::wayland;
    return DisplayKind::other;
}

DisplayKind KindOfStartedVideo()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? KindOfDriver(driver) : DisplayKind::none;
}

native::Window* WindowWithSdlId(Uint32 windowId)
{
    for (const auto& held : state.windows)
        if (SDL_GetWindowID(held->sdlWindow) == windowId) return held.get();
    return nullptr;
}

void NoteFocusChange(bool gained)
{
    if (gained)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

}  // namespace sdl_backend

namespace native {

bool WatchesCalls() { return false; }

void TraceCall(const char*, const std::string&) {}

bool CallFails(const char*) { return false; }

bool ProgramPath(std::string* path)
{
    char link[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", link, sizeof link);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof link)) return false;
    path->assign(link, static_cast<std::size_t>(length));
    return true;
}

// The desktop ties our windows to the program's desktop entry, named as the
// program's file is, through WM_CLASS on X11 and the app id on Wayland; the
// class registered keeps its own name.
bool StartDisplay()
{
    std::string program;
    ProgramPath(&program);
    const std::string name = program.substr(program.find_last_of('/') + 1);
    if (!name.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", name.c_str(), 1);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", name.c_str(), 1);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef KESTRAVIN_GLES2
    // Without the hint SDL takes GLX on X11 where it can, which gives no ES
    // context where the driver has only EGL.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
#endif
    const bool driversNamed = !Environment("SDL_VIDEODRIVER").empty();
    const std::string drivers = driversNamed ? std::string() : DriversToTry();
    if (!driversNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if ((!driversNamed && drivers.empty()) || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ReportNoDisplay(driversNamed);
        return false;
    }
    state.display = sdl_backend::KindOfStartedVideo();
    if (state.display == DisplayKind::wayland) sdl_backend::WatchCompositor();
    if (state.display == DisplayKind::x11 && !state.keyboardGroups) sdl_backend::WatchKeyboardGroups();
    if (state.display == DisplayKind::x11) sdl_backend::PutBackModesLeftAtStart();
    // The screen saver is held off only while one of our windows has the
    // focus.
    SDL_EnableScreenSaver();
    sdl_backend::WatchTerminationSignals();
    return true;
}

// On Wayland, while SDL's video stays up, the shell surface of a destroyed
// window stays with the compositor (SDL 2.26 with libdecor), and the next
// window never gets its first frame: F1 would hang. A new connection starts
// clean.
bool DisplayEndsWithLastWindow() { return state.display == DisplayKind::wayland; }

void StopDisplay()
{
    if (state.arrow) SDL_FreeCursor(state.arrow);
    state.arrow = nullptr;
    if (state.glLibraryHeld) SDL_GL_UnloadLibrary();
    state.glLibraryHeld = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.display = DisplayKind::none;
}

Window* CreateWindow(const WindowRequest& request)
{
    auto window = std::make_unique<Window>();
    const double pixelsPerUnit = sdl_backend::PixelsPerUnit();
    window->title = request.title;
    window->x = sdl_backend::InUnits(request.x, pixelsPerUnit);
    window->y = sdl_backend::InUnits(request.y, pixelsPerUnit);
    window->width = std::max(1, sdl_backend::InUnits(request.width, pixelsPerUnit));
    window->height = std::max(1, sdl_backend::InUnits(request.height, pixelsPerUnit));
    window->sdlFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (request.popup) window->sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (request.resizable) window->sdlFlags |= SDL_WINDOW_RESIZABLE;
    window->coversScreen = request.coversScreen;
    sdl_backend::PlaceOnViewerOutput(*window);
    if (!CreateSdlWindow(*window, StartingAttributes())) return nullptr;
    window->dpi = WindowDpi(window.get());
    state.windows.push_back(std::move(window));
    return state.windows.back().get();
}

void DestroyWindow(Window* window)
{
    sdl_backend::DestroySdlWindow(window->sdlWindow);
    held::Drop(state.windows, window);
}

// Cursors need the video subsystem, so the arrow is made on first use.
void ShowWindow(Window* window)
{
    if (!state.arrow) state.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (state.arrow) SDL_SetCursor(state.arrow);
    SDL_ShowWindow(window->sdlWindow);
}

void RaiseWindow(Window* window) { SDL_RaiseWindow(window->sdlWindow); }

void FocusWindow(Window* window) { SDL_SetWindowInputFocus(window->sdlWindow); }

bool SetPixelFormat(Window* window, const PIXELFORMATDESCRIPTOR& request)
{
    const GlAttributes wanted = GlAttributesFor(request);
    return wanted == window->glAttributes || CreateSdlWindow(*window, wanted);
}

void SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// SDL makes a new context current; like WGL, this leaves the current one as it
// was.
Context* CreateContext(Window* window)
{
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    sdl_backend::NoteXErrors();
    SDL_GLContext context = SDL_GL_CreateContext(window->sdlWindow);
    if (context) SDL_GL_MakeCurrent(previousWindow, previousContext);
    const std::string refused = sdl_backend::XErrorSoFar(window->sdlWindow);
    if (context && !refused.empty()) SDL_GL_DeleteContext(context);
    sdl_backend::StopNotingXErrors();
    if (!context || !refused.empty()) {
        ReportFailure("Cannot create the GL context", refused);
        return nullptr;
    }
    state.contexts.push_back(std::make_unique<Context>(Context{context, false}));
    return state.contexts.back().get();
}

bool MakeCurrent(Window* window, Context* context)
{
    SDL_Window* sdlWindow = window ? window->sdlWindow : nullptr;
    sdl_backend::NoteXErrors();
    const bool made = SDL_GL_MakeCurrent(sdlWindow, context ? context->context : nullptr) == 0;
    const std::string refused = sdl_backend::XErrorSoFar(sdlWindow);
    sdl_backend::StopNotingXErrors();
    if (!made || !refused.empty()) {
        ReportFailure("Cannot make the GL context current", refused);
        return false;
    }
    return !context || StartScene(*context);
}

void DeleteContext(Context* context)
{
    SDL_GL_DeleteContext(context->context);
    held::Drop(state.contexts, context);
}

void Swap(Window* window) { SDL_GL_SwapWindow(window->sdlWindow); }

}  // namespace native
