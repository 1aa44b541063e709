// This file does what the SDL2 backend needs on X11 through Xlib itself.
//
// Implemented:
// - X errors noted, not fatal, around the native steps that can fail, for
//   the step to fail as the display refused it (x_error_trap.h); the
//   handler in force before (Xlib's own, which ends the program) is back
//   once the step is done
// - a window marked fullscreen for the window manager before it is mapped
// - the frame an EWMH window manager puts around a new window, asked of it
//   (_NET_REQUEST_FRAME_EXTENTS) for a window never mapped
// - the colormap SDL makes for a window freed with it
// - the window manager's work area
// - whether the X display named by DISPLAY can be opened
// - the screen's Xft.dpi, from the resource database the server holds
// - keys by the keyboard group in force: SDL 2.26 builds its key map for
//   the group in force when it reads the X key map, and reads it again only
//   on MappingNotify; so a change of group puts a MappingNotify in front of
//   SDL's queue, before the keys typed in the new group
// Left out:
// - X errors anywhere else (drawing, events, teardown): Xlib ends the
//   program on them and says why
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_backend.h"

using sdl_backend::DisplayKind;
using sdl_backend::state;

namespace {

x_error_trap::Notes& noting = state.xErrors;

// Returns the connection SDL holds, through one of our windows, or null if
// none is at hand.
Display* SdlDisplay(SDL_Window* window)
{
    if (!window && !state.windows.empty()) window = state.windows.front()->sdlWindow;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

int GlxOpcode(Display* display)
{
    int opcode = -1, firstEvent = 0, firstError = 0;
    return XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError) ? opcode : -1;
}

// Returns a property of 32-bit items, empty where the window has none of
// that type.
std::vector<unsigned long> Items(Display* display, Window window, const char* name, Atom type)
{
    Atom typeFound = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &typeFound,
                           &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const unsigned long* values = reinterpret_cast<unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

// Returns the window's property of 8-bit text, or an empty text where it
// has none.
std::string TextProperty(Display* display, Window window, Atom name)
{
    Atom typeFound = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1 << 24, False, XA_STRING, &typeFound, &format, &count, &left,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return text;
}

// Returns whether a window manager says, as EWMH has it, that it answers
// _NET_REQUEST_FRAME_EXTENTS; one that ended and left its properties does
// not count.
bool WindowManagerTellsFrames(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const std::vector<unsigned long> manager = Items(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (manager.size() != 1) return false;
    x_error_trap::Scope trapped(display);
    const std::vector<unsigned long> confirmed = Items(display, manager[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (trapped.Refused() || confirmed != manager) return false;
    const std::vector<unsigned long> supported = Items(display, root, "_NET_SUPPORTED", XA_ATOM);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    return std::find(supported.begin(), supported.end(), request) != supported.end();
}

bool FrameExtentsArrived(Display* display, Window window, Atom extents)
{
    XEvent event;
    while (XCheckTypedWindowEvent(display, window, PropertyNotify, &event))
        if (event.xproperty.atom == extents) return true;
    return false;
}

// Waits until the window manager has set _NET_FRAME_EXTENTS on `window`, for
// a second at most; returns whether it did.
bool WaitForFrameExtents(Display* display, Window window, Atom extents)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!FrameExtentsArrived(display, window, extents)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
        XEventsQueued(display, QueuedAfterReading);
    }
    return true;
}

sdl_backend::FrameExtents ReadFrameExtents(Display* display, Window window)
{
    const std::vector<unsigned long> sides = Items(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (sides.size() != 4) return {};
    return {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
            static_cast<int>(sides[3])};
}

}  // namespace

namespace sdl_backend {

FrameExtents NewWindowFrame()
{
    Display* display = OwnXConnection();
    if (!display) return {};
    FrameExtents frame;
    if (WindowManagerTellsFrames(display)) {
        const Window root = DefaultRootWindow(display);
        const Window window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(display);
        if (WaitForFrameExtents(display, window, extents)) frame = ReadFrameExtents(display, window);
        XDestroyWindow(display, window);
    }
    return frame;
}

bool WindowManagerWorkArea(SDL_Rect* area)
{
    Display* display = OwnXConnection();
    if (!display) return false;
    const std::vector<unsigned long> first =
        Items(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL);
    if (first.size() < 4) return false;
    *area = {static_cast<int>(first[0]), static_cast<int>(first[1]), static_cast<int>(first[2]),
             static_cast<int>(first[3])};
    return true;
}

void WatchKeyboardGroups()
{
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    state.keyboardGroups = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    if (state.keyboardGroups)
        XkbSelectEventDetails(state.keyboardGroups, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
}

void FollowKeyboardGroup()
{
    // Called before every event read: most calls find no change.
    if (!state.keyboardGroups || !XPending(state.keyboardGroups)) return;
    Display* sdlDisplay = SdlDisplay(nullptr);
    if (!sdlDisplay) return;
    XEvent event;
    while (XPending(state.keyboardGroups)) XNextEvent(state.keyboardGroups, &event);
    XEvent remap{};
    remap.xmapping.type = MappingNotify;
    remap.xmapping.display = sdlDisplay;
    remap.xmapping.request = MappingKeyboard;
    remap.xmapping.first_keycode = XkbMinLegalKeyCode;
    remap.xmapping.count = XkbMaxLegalKeyCode - XkbMinLegalKeyCode + 1;
    XPutBackEvent(sdlDisplay, &remap);
}

void NoteXErrors()
{
    if (state.display == DisplayKind::x11) x_error_trap::Start(&noting, nullptr);
}

std::string XErrorSoFar(SDL_Window* window, bool glxCounts)
{
    if (!noting.on) return {};
    if (Display* display = SdlDisplay(window)) noting.display = display;
    const int skipped = glxCounts || !noting.display ? -1 : GlxOpcode(noting.display);
    const XErrorEvent* refusal = x_error_trap::Refusal(&noting, skipped);
    return refusal ? "the display refused " + x_error_trap::Described(*refusal) : std::string();
}

void StopNotingXErrors() { x_error_trap::Stop(&noting); }

void MarkFullscreenForWindowManager(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
}

double XftDpi()
{
    Display* display = OwnXConnection();
    if (!display) return 0;
    double dpi = 0;
    // The resources are read afresh: Xlib keeps them as they were when the
    // connection opened.
    const std::string resources = TextProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
    if (!resources.empty()) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources.c_str());
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && type &&
            std::strcmp(type, "String") == 0)
            dpi = std::atof(value.addr);
        XrmDestroyDatabase(database);
    }
    return dpi;
}

// SDL 2.26 makes a colormap for every X11 window and frees it neither with
// the window nor before the connection ends: without this, each F1 would
// leave one on the server. A colormap SDL freed itself is refused, harmlessly.
void DestroySdlWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes{};
    const bool onX11 = SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
                       XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes);
    SDL_DestroyWindow(window);
    if (!onX11 || attributes.colormap == None) return;
    x_error_trap::Scope trap(info.info.x11.display);
    XFreeColormap(info.info.x11.display, attributes.colormap);
}

// The own connection answers for the display while DISPLAY still names it.
bool XDisplayOpens()
{
    const char* named = std::getenv("DISPLAY");
    if (!named) return false;
    if (!state.randr) return OwnXConnection() != nullptr;
    if (std::strcmp(DisplayString(state.randr), named) == 0) return true;
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

}  // namespace sdl_backend
