// This file gives the SDL2 backend's screen density: sizes in device pixels
// for the core, in SDL's units for SDL.
//
// Implemented:
// - X11: the scale is Xft.dpi over 96, rounded to the nearest quarter, read
//   once; SDL's units are device pixels
// - Wayland: the output's buffer scale, its largest mode over the size the
//   compositor gives the desktop; SDL's units are the compositor's logical
//   pixels, and a window's scale is its drawable over its size
// - the work area: on X11 the window manager's _NET_WORKAREA within the
//   output a switch covers, less the window manager's frame; elsewhere
//   SDL's usable bounds of the first display, on Wayland less libdecor's
//   title bar
// - a framed window made centred in that work area on X11
// - a window placed and sized by the program
// Left out:
// - other drivers: every screen is at 100 %
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/sdl/sdl_backend.h"

using sdl_backend::DisplayKind;
using sdl_backend::state;

namespace {

constexpr double quartersInWhole = 4;

// libdecor's title bar is this high, in the compositor's units.
constexpr int waylandTitleBarUnits = 24;

// Returns the dots per inch of the scale rounded to the nearest quarter, a
// quarter at least.
UINT DpiOfScale(double scale)
{
    const double quarters = std::max(1.0, std::round(scale * quartersInWhole));
    return static_cast<UINT>(quarters * USER_DEFAULT_SCREEN_DPI / quartersInWhole);
}

double WaylandOutputScale()
{
    SDL_DisplayMode largest, desktop;
    if (SDL_GetDisplayMode(0, 0, &largest) != 0 || SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0)
        return 1;
    return static_cast<double>(largest.w) / desktop.w;
}

UINT ReadScreenDpi()
{
    if (state.display == DisplayKind::x11) {
        const double dpi = sdl_backend::XftDpi();
        return dpi > 0 ? DpiOfScale(dpi / USER_DEFAULT_SCREEN_DPI) : USER_DEFAULT_SCREEN_DPI;
    }
    return sdl_backend::OnWayland() ? DpiOfScale(WaylandOutputScale()) : USER_DEFAULT_SCREEN_DPI;
}

double WindowPixelsPerUnit(native::Window* window)
{
    int width = 0, height = 0, drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSize(window->sdlWindow, &width, &height);
    SDL_GL_GetDrawableSize(window->sdlWindow, &drawableWidth, &drawableHeight);
    return width > 0 ? static_cast<double>(drawableWidth) / width : 1;
}

int InPixels(int units, double pixelsPerUnit) { return static_cast<int>(std::lround(units * pixelsPerUnit)); }

// On X11 the work area is that of the output a switch covers: the window
// manager's work area within the output, as RandR shows the output now (a
// mode just given back may not have reached SDL yet); elsewhere, and
// without RandR, SDL's usable bounds of its first display.
SDL_Rect ViewerWorkArea()
{
    SDL_Rect output{0, 0, 0, 0}, area{0, 0, 0, 0}, usable{0, 0, 0, 0};
    if (state.display != DisplayKind::x11 || !sdl_backend::CoveredOutputBounds(&output)) {
        SDL_GetDisplayUsableBounds(0, &usable);
        return usable;
    }
    if (sdl_backend::WindowManagerWorkArea(&area) && SDL_IntersectRect(&output, &area, &usable)) return usable;
    return output;
}

// A room holds the work area and the frame a new window gets in it, on X11.
struct Room {
    SDL_Rect area;
    sdl_backend::FrameExtents frame;
};

Room ReadRoom() { return {ViewerWorkArea(), sdl_backend::NewWindowFrame()}; }

// This is the room the core asked for last (it fits the window into it), for
// the window made next to be placed in without asking the window manager
// again.
std::optional<Room> roomAsked;

}  // namespace

namespace sdl_backend {

// A window manager puts a new window's frame where the window asks to be.
// The room asked for serves the next window only.
void PlaceOnViewerOutput(native::Window& window)
{
    const std::optional<Room> asked = std::exchange(roomAsked, std::nullopt);
    if (state.display != DisplayKind::x11 || (window.sdlFlags & SDL_WINDOW_BORDERLESS)) return;
    const Room room = asked ? *asked : ReadRoom();
    const SDL_Rect& area = room.area;
    const FrameExtents& frame = room.frame;
    const int roomWidth = area.w - frame.left - frame.right, roomHeight = area.h - frame.top - frame.bottom;
    window.x = area.x + std::max(0, roomWidth - window.width) / 2;
    window.y = area.y + std::max(0, roomHeight - window.height) / 2;
}

int InUnits(int pixels, double pixelsPerUnit) { return static_cast<int>(std::lround(pixels / pixelsPerUnit)); }

double PixelsPerUnit()
{
    return sdl_backend::OnWayland() ? static_cast<double>(native::ScreenDpi()) / USER_DEFAULT_SCREEN_DPI : 1;
}

}  // namespace sdl_backend

namespace native {

UINT ScreenDpi()
{
    if (state.screenDpi == 0) state.screenDpi = ReadScreenDpi();
    return state.screenDpi;
}

UINT WindowDpi(Window* window)
{
    if (!sdl_backend::OnWayland()) return ScreenDpi();
    return static_cast<UINT>(std::lround(WindowPixelsPerUnit(window) * USER_DEFAULT_SCREEN_DPI));
}

void ClientSize(Window* window, int* width, int* height)
{
    SDL_GL_GetDrawableSize(window->sdlWindow, width, height);
}

void PlaceWindow(Window* window, int x, int y, int width, int height)
{
    const double pixelsPerUnit = WindowPixelsPerUnit(window);
    using sdl_backend::InUnits;
    window->x = InUnits(x, pixelsPerUnit);
    window->y = InUnits(y, pixelsPerUnit);
    window->width = std::max(1, InUnits(width, pixelsPerUnit));
    window->height = std::max(1, InUnits(height, pixelsPerUnit));
    SDL_SetWindowPosition(window->sdlWindow, window->x, window->y);
    SDL_SetWindowSize(window->sdlWindow, window->width, window->height);
}

// The core's windows are client areas: on X11 the work area less the
// frame the window manager adds; on Wayland less the title bar that
// libdecor draws above the window, as the compositor says nothing of the
// decorations (SDL 2.26 cannot tell their size).
RECT WorkArea()
{
    const double pixelsPerUnit = sdl_backend::PixelsPerUnit();
    if (state.display == DisplayKind::x11) {
        roomAsked = ReadRoom();
        const SDL_Rect& usable = roomAsked->area;
        const sdl_backend::FrameExtents& frame = roomAsked->frame;
        return RECT{usable.x + frame.left, usable.y + frame.top, usable.x + usable.w - frame.right,
                    usable.y + usable.h - frame.bottom};
    }
    const SDL_Rect usable = ViewerWorkArea();
    RECT area{InPixels(usable.x, pixelsPerUnit), InPixels(usable.y, pixelsPerUnit),
              InPixels(usable.x + usable.w, pixelsPerUnit), InPixels(usable.y + usable.h, pixelsPerUnit)};
    if (sdl_backend::OnWayland()) {
        area.top += InPixels(waylandTitleBarUnits, pixelsPerUnit);
    }
    return area;
}

}  // namespace native
