// What the SDL2 backend's files share: its records, its one state, and the
// few operations one part of the backend needs from another.
#pragma once

#include <SDL.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

struct Context {
    SDL_GLContext context;
};

}  // namespace native

namespace sdl_backend {

struct Backend {
    std::vector<std::unique_ptr<native::Window>> windows;
    SDL_Cursor* arrow = nullptr;                    // made on first use, while the display is up
    std::optional<SDL_DisplayMode> fullscreenMode;  // set, applied when a popup appears
    bool pressedAsSystemKey[SDL_NUM_SCANCODES] = {};  // pressed with Alt held: a system key until released
    volatile std::sig_atomic_t closeRequested = 0;  // by a signal, for the next window to get
    int guardianLink = -1;                          // to the display guardian, -1 without one
};

// A plain object, not built on first use, so that signal and fork handlers
// may touch it.
extern Backend state;

bool VideoDriverIs(const char* name);

native::Window* WindowWithSdlId(Uint32 windowId);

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
