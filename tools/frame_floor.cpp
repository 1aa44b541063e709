// The least a frame and an F1 switch of the viewer can cost: the same
// window, GL attributes, render state, textures and frame as the viewer,
// drawn in a bare poll-draw-swap loop with no message layer and no controls.
// F1 destroys the window and its context, a fullscreen one without leaving
// fullscreen first, and builds new ones in their final state, loading the
// textures again: on X11 a fullscreen window is marked so for the window
// manager before it is first mapped, and SDL's video stays up; elsewhere it
// is created as SDL's fullscreen window, and the video starts anew. No
// display mode is changed: the benchmark runs it on a screen of the
// viewer's size. Run it from the repository root (it reads img/); Escape
// or closing the window ends it.
#include <SDL.h>

#include "platform/sdl/sdl_backend.h"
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

// The viewer's own request, made the way its platform makes it.
void RequestViewerPixelFormat() { RequestGlAttributes(GlAttributesFor(ViewerPixelFormat(displayBits))); }

// Below the viewer's window, which opens at the origin, when the screen has
// room for both: then neither hides part of the other, which would make its
// frames cheaper.
int WindowTop()
{
    SDL_Rect screen{};
    return SDL_GetDisplayBounds(0, &screen) == 0 && screen.h >= 2 * displayHeight ? displayHeight : 0;
}

// Known once SDL's video has started.
bool onX11 = false;

SDL_Window* CreateWindow(bool fullscreenWindow)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullscreenWindow) flags |= onX11 ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_FULLSCREEN;
    SDL_Window* window = SDL_CreateWindow("Kestravin floor", 0, fullscreenWindow ? 0 : WindowTop(), displayWidth,
                                          displayHeight, flags);
    if (window && fullscreenWindow && onX11) sdl_backend::MarkFullscreenForWindowManager(window);
    return window;
}

bool Build(bool fullscreenWindow, Shown* shown)
{
    shown->window = CreateWindow(fullscreenWindow);
    if (shown->window) SDL_ShowWindow(shown->window);
    shown->context = shown->window ? SDL_GL_CreateContext(shown->window) : nullptr;
    if (!shown->context) return false;
    ResizeView(displayWidth, displayHeight);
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

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    onX11 = sdl_backend::KindOfStartedVideo() == sdl_backend::DisplayKind::x11;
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
