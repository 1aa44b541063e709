// What the SDL2 backend does on X11 through Xlib itself.
//
// Implemented:
// - X errors noted, not fatal, around the native steps that can fail, for
//   the step to fail as the display refused it; the handler in force before
//   (Xlib's own, which ends the program) is back once the step is done
// - whether the X display named by DISPLAY can be opened
// Left out:
// - X errors anywhere else (drawing, events, teardown): Xlib ends the
//   program on them and says why, as before
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sdl/sdl_backend.h"

namespace {

using sdl_backend::keptErrors;

sdl_backend::XErrorNotes& noting = sdl_backend::state.xErrors;

// Called by Xlib for each error while noting; may send no request itself.
int NoteXError(Display*, XErrorEvent* error)
{
    if (noting.count < keptErrors) noting.errors[noting.count] = *error;
    ++noting.count;
    return 0;
}

// The connection SDL holds, through one of our windows; null if none is at hand.
Display* SdlDisplay(SDL_Window* window)
{
    if (!window && !sdl_backend::state.windows.empty()) window = sdl_backend::state.windows.front()->sdlWindow;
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

std::string Describe(const XErrorEvent& error)
{
    char text[160] = "";
    XGetErrorText(error.display, error.error_code, text, sizeof text);
    return "the display refused request " + std::to_string(error.request_code) + "." +
           std::to_string(error.minor_code) + ": " + text;
}

}  // namespace

namespace sdl_backend {

void NoteXErrors()
{
    if (!VideoDriverIs("x11")) return;
    noting = sdl_backend::XErrorNotes{};
    noting.on = true;
    noting.previous = XSetErrorHandler(NoteXError);
}

std::string XErrorSoFar(SDL_Window* window, bool glxCounts)
{
    if (!noting.on) return {};
    if (Display* display = SdlDisplay(window)) noting.display = display;
    if (!noting.display) return noting.count > 0 ? Describe(noting.errors[0]) : std::string();
    XSync(noting.display, False);
    const int skipped = glxCounts ? -1 : GlxOpcode(noting.display);
    for (int i = 0; i < std::min(noting.count, keptErrors); ++i)
        if (noting.errors[i].request_code != skipped) return Describe(noting.errors[i]);
    // Past what was kept, any of the others may count.
    return noting.count > keptErrors ? Describe(noting.errors[keptErrors - 1]) : std::string();
}

void StopNotingXErrors()
{
    if (!noting.on) return;
    if (noting.display) XSync(noting.display, False);
    XSetErrorHandler(noting.previous);
    noting.on = false;
}

bool XDisplayOpens()
{
    Display* display = XOpenDisplay(nullptr);
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

}  // namespace sdl_backend
