// The least a frame of the viewer can cost: the same window, GL attributes,
// render state, textures and frame as the viewer, drawn in a bare
// poll-draw-swap loop with no message layer and no controls. Run it from the
// repository root (it reads img/); Escape or closing the window ends it.
#include <SDL.h>

#include "platform/sdl/sdl_pixel_format.h"
#include "scene/composition.h"
#include "scene/scene_setup.h"
#include "state/viewer_state.h"

// The decoder reports an unreadable picture through the platform's message
// box; the floor has no platform layer, so it shows the box itself.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    return IDOK;
}

HWND GetFocus() { return nullptr; }

namespace {

// The viewer's own request, made the way its platform makes it.
void RequestViewerPixelFormat()
{
    PIXELFORMATDESCRIPTOR request{};
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = static_cast<BYTE>(displayBits);
    request.cDepthBits = 16;
    RequestGlAttributes(GlAttributesFor(request));
}

bool QuitRequested()
{
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit = true;
    }
    return quit;
}

}  // namespace

int main(int, char**)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    RequestViewerPixelFormat();
    // Below the viewer's window, which opens at the origin: when both are open
    // neither hides part of the other, which would make its frames cheaper.
    SDL_Window* window = SDL_CreateWindow("Kestravin floor", 0, displayHeight, displayWidth,
                                          displayHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;
    ResizeView(displayWidth, displayHeight);
    if (!InitRenderState()) return 1;

    while (!QuitRequested()) {
        DrawFrame();
        SDL_GL_SwapWindow(window);
    }

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
