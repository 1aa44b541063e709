// What the SDL2 backend's files share: its window record and the few
// operations one part of the backend needs from another.
#pragma once

#include <SDL.h>

#include "platform/core/native.h"
#include "platform/sdl/sdl_pixel_format.h"

namespace native {

struct Window {
    std::string title;
    int x, y, width, height;
    Uint32 sdlFlags;
    bool popup;
    bool minimised;
    GlAttributes glAttributes;  // what sdlWindow was created with
    SDL_Window* sdlWindow;
};

}  // namespace native

namespace sdl_backend {

bool DisplayStarted();
native::Window* WindowWithSdlId(Uint32 windowId);
bool AnyWindow();

// While one of our windows has the focus the screen saver waits.
void NoteFocusChange(bool gained);

void WatchTerminationSignals();

// Before the display mode changes: the desktop's mode is put back however
// the process ends. Released once the viewer has restored it itself.
void GuardDesktopMode();
void ReleaseDesktopModeGuard();

// 0 when SDL's key has no virtual-key code.
WPARAM VirtualKeyFor(const SDL_Keysym& key);

}  // namespace sdl_backend
