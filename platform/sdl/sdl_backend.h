// What the SDL2 backend's files share: the records behind the handles and the
// few operations one part of the backend needs from another.
#pragma once

#include <SDL.h>

#include <array>
#include <string>

#include "platform/platform.h"
#include "platform/sdl/sdl_pixel_format.h"


// A window owns its device context (the class style CS_OWNDC).
struct HDC__ {
    HWND window;
};

struct HWND__ {
    std::string className;
    WNDPROC procedure;
    HCURSOR cursor;
    std::string title;
    int x;
    int y;
    int width;
    int height;
    Uint32 sdlFlags;
    bool popup;
    bool minimised;
    bool pixelFormatSet;
    GlAttributes glAttributes;  // what sdlWindow was created with
    SDL_Window* sdlWindow;
    HDC__ deviceContext;
};

namespace sdl_backend {

bool VideoRunning();
bool IsLiveWindow(HWND window);
HWND WindowWithSdlId(Uint32 windowId);
// Where a close request from outside (a signal) goes: the focus, else any window.
HWND CloseRequestTarget();
void NoteFocusChange(HWND window, bool gained);

// Messages for a destroyed window are dropped, as the system does.
void DropMessagesFor(HWND window);
void WatchTerminationSignals();
void RestoreTerminationSignals();

// Before the display mode changes: the desktop's mode is put back however
// the process ends. Released once the viewer has restored it itself.
void GuardDesktopMode();
void ReleaseDesktopModeGuard();

// 0 when SDL's key has no virtual-key code.
WPARAM VirtualKeyFor(const SDL_Keysym& key);

}  // namespace sdl_backend
