// This program is the least a frame and an F1 switch of the viewer can cost:
// the same window, GL attributes, render state, textures and frame as the
// viewer, drawn in a bare poll-draw-swap loop with no message layer and no
// controls. F1 destroys the window and its context, a fullscreen one without
// leaving fullscreen first, and builds new ones in their final state, loading
// the textures again: on X11 a fullscreen window is marked so for the window
// manager before it is first mapped, and SDL's video stays up; elsewhere it is
// created as SDL's fullscreen window, and the video starts anew. No display
// mode is changed: the benchmark runs it on a screen of the viewer's size. With
// --scale N the window is that of a screen at N times 100 %, drawn into every
// device pixel: on X11 N times the viewer's size, on Wayland its size in the
// compositor's units at the output's buffer scale. Run it from the repository
// root (it reads img/); Escape or closing the window ends it.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_display.h"
#include "scene/composition.h"
#include "scene/scene_setup.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace {

struct Shown {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

enum class Asked { nothing, quit, switchMode };

// Requests the viewer's own pixel format, the way its platform makes it.
void RequestViewerPixelFormat() { RequestGlAttributes(GlAttributesFor(ViewerPixelFormat(displayBits))); }

// This is known once SDL's video has started.
bool onX11 = false;

// This many of SDL's units make a length of the window at 100 %; they are
// device pixels on X11.
int windowScale = 1;

// Returns the top of the screen when it has room for this window above the
// viewer's, which opens centred on the screen: then neither hides part of
// the other, which would make its frames cheaper. Otherwise the window opens
// below the middle, as far from the viewer's as the screen allows.
int WindowTop()
{
    SDL_Rect screen{};
    const int height = displayHeight * windowScale;
    if (SDL_GetDisplayBounds(0, &screen) != 0) return 0;
    return screen.h >= 3 * height ? 0 : std::max(0, screen.h - height);
}

SDL_Window* CreateWindow(bool fullscreenWindow)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreenWindow) flags |= onX11 ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_FULLSCREEN;
    const int scale = fullscreenWindow ? 1 : windowScale;
    SDL_Window* window = SDL_CreateWindow("Kestravin floor", 0, fullscreenWindow ? 0 : WindowTop(),
                                          displayWidth * scale, displayHeight * scale, flags);
    if (window && fullscreenWindow && onX11) sdl_backend::MarkFullscreenForWindowManager(window);
    return window;
}

bool Build(bool fullscreenWindow, Shown* shown)
{
    shown->window = CreateWindow(fullscreenWindow);
    if (shown->window) SDL_ShowWindow(shown->window);
    shown->context = shown->window ? SDL_GL_CreateContext(shown->window) : nullptr;
    if (!shown->context) return false;
    // The context is made current anew, as the viewer's platform leaves a
    // new context: on Wayland that is what takes the compositor's frame
    // pacing off its swaps.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_MakeCurrent(shown->window, shown->context);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(shown->window, &width, &height);
    ResizeView(width, height);
    return InitRenderState();
}

void TearDown(Shown* shown)
{
    SDL_GL_DeleteContext(shown->context);
    SDL_DestroyWindow(shown->window);
    *shown = Shown{};
}

// On Wayland SDL 2.26 gives a window made after another one was destroyed
// no first frame while its video stays up (with libdecor the old shell
// surface stays with the compositor), so there the video starts anew, as
// the viewer's does.
bool RestartVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    RequestViewerPixelFormat();
    return true;
}

Asked PendingRequest()
{
    SDL_Event event;
    Asked asked = Asked::nothing;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return Asked::quit;
        if (event.type != SDL_KEYDOWN) continue;
        if (event.key.keysym.sym == SDLK_ESCAPE) return Asked::quit;
        if (event.key.keysym.sym == SDLK_F1) asked = Asked::switchMode;
    }
    return asked;
}

}  // namespace

int main(int argc, char** argv)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    onX11 = sdl_backend::KindOfStartedVideo() == sdl_backend::DisplayKind::x11;
    if (argc == 3 && std::strcmp(argv[1], "--scale") == 0 && onX11) windowScale = std::max(1, std::atoi(argv[2]));
    RequestViewerPixelFormat();
    bool fullscreenWindow = false;
    Shown shown;
    if (!Build(fullscreenWindow, &shown)) return 1;

    for (Asked asked = Asked::nothing; asked != Asked::quit; asked = PendingRequest()) {
        if (asked == Asked::switchMode) {
            TearDown(&shown);
            if (!onX11 && !RestartVideo()) return 1;
            fullscreenWindow = !fullscreenWindow;
            if (!Build(fullscreenWindow, &shown)) return 1;
        }
        DrawFrame();
        SDL_GL_SwapWindow(shown.window);
    }

    TearDown(&shown);
    SDL_Quit();
    return 0;
}
