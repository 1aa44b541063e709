// This header holds what a program beside the viewer (tools/frame_floor) may
// use of the SDL2 backend, so that it makes its windows and GL buffers as the
// viewer does; the backend's own records stay in sdl_backend.h.
#pragma once

#include <SDL.h>

#include "platform/sdl/sdl_pixel_format.h"

namespace sdl_backend {

// The kind of display is chosen once, when SDL's video starts.
enum class DisplayKind {
    // SDL's video is not up.
    none,
    // X11 changes display modes through RandR, and notes the X errors of
    // native steps.
    x11,
    // Wayland uses SDL's display modes; the display ends with the last window.
    wayland,
    // Another driver the user named (SDL's offscreen one) uses SDL's display
    // modes.
    other,
};

// Called right after SDL's video has started; returns the kind of the driver
// SDL took.
DisplayKind KindOfStartedVideo();

// Called on X11 before a window is first mapped, so that the window manager
// shows it fullscreen from the start and no switch waits on it. Elsewhere it
// does nothing.
void MarkFullscreenForWindowManager(SDL_Window* window);

}  // namespace sdl_backend
