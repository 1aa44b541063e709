// This file sets the SDL2 backend's display modes.
//
// Implemented:
// - X11: the modes of the primary output, read afresh through RandR at each
//   change; the switch made at once through RandR, the desktop's setting
//   recorded just before it (or taken from the guardian of another viewer
//   whose change is in force) and handed to the display guardian; only the
//   CRTC of the output covered (the primary, else the first lit one)
//   changes, the others keep their modes and places; on restore only that
//   CRTC and the screen's size come back from the record, so that outputs
//   the user changed meanwhile stay as left; a popup created meanwhile is
//   placed on that output and marked fullscreen for the window manager
//   before it is mapped, so that neither showing nor destroying it waits on
//   the window manager. Without RandR 1.2 the screen offers only the size it
//   has.
// - other drivers (Wayland): SDL's modes; the mode is only noted, and a
//   popup created meanwhile is made an SDL fullscreen window in that mode.
// Left out:
// - changing the colour depth (X11 and Wayland cannot)
// - the refresh rate: the first mode of the size the output lists is taken
#include "platform/sdl/sdl_backend.h"

using sdl_backend::state;

const char* const screen_setting::speaker = "kestravin";

namespace {

std::vector<screen_setting::Size> OfferedOnX11()
{
    Display* display = sdl_backend::OwnXConnection();
    if (!display) return {};
    if (state.crtcControl) return screen_setting::Offered(display);
    const int screen = DefaultScreen(display);
    return {{DisplayWidth(display, screen), DisplayHeight(display, screen), None, None}};
}

bool SetOnX11(const screen_setting::Size& size)
{
    if (!state.crtcControl) return true;
    const screen_setting::Setting desktop = screen_setting::DesktopRecord(state.randr);
    sdl_backend::GuardDesktopMode(screen_setting::Encode(desktop), size.crtc);
    // When the change is refused, the screen is back at what it showed,
    // which is another viewer's mode while that one is fullscreen.
    const screen_setting::Setting shown = screen_setting::Current(state.randr);
    const screen_setting::Setting covering = screen_setting::Covering(shown, size);
    sdl_backend::NoteModeLeft(desktop, covering);
    if (!screen_setting::Apply(state.randr, covering)) {
        sdl_backend::ForgetModeLeft();
        sdl_backend::ReleaseDesktopModeGuard();
        return false;
    }
    for (const screen_setting::Crtc& crtc : shown.crtcs)
        if (crtc.crtc == size.crtc) state.coveredAt = {crtc.x, crtc.y};
    state.coveredCrtc = size.crtc;
    state.desktop = desktop;
    return true;
}

}  // namespace

namespace sdl_backend {

Display* OwnXConnection()
{
    if (!state.randr && (state.randr = XOpenDisplay(nullptr)))
        state.crtcControl = screen_setting::HasCrtcControl(state.randr);
    return state.randr;
}

void PutBackModesLeftAtStart()
{
    static bool looked = false;
    if (looked) return;
    looked = true;
    if (AnyModeLeft() && OwnXConnection() && state.crtcControl) PutBackModesLeft(state.randr);
}

namespace {

// A noted mode of no size is the output's own: SDL fullscreens a window
// only in a mode it lists, or at the output's size. On an output of a
// buffer scale above 1, SDL 2.26 draws a window in a listed mode into a
// quarter of it, so there it covers the output at its own size and scale.
bool TakesNotedMode() { return state.notedMode->w && sdl_backend::PixelsPerUnit() == 1; }

}  // namespace

bool CoveredOutputBounds(SDL_Rect* bounds)
{
    Display* display = OwnXConnection();
    if (!display || !state.crtcControl) return false;
    const std::vector<screen_setting::Size> offered = screen_setting::Offered(display);
    if (offered.empty()) return false;
    for (const screen_setting::Crtc& crtc : screen_setting::Current(display).crtcs) {
        if (crtc.crtc != offered.front().crtc || crtc.mode == None) continue;
        const bool turned = (crtc.rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        *bounds = {crtc.x, crtc.y, turned ? crtc.modeHeight : crtc.modeWidth,
                   turned ? crtc.modeWidth : crtc.modeHeight};
        return true;
    }
    return false;
}

Uint32 CoveringFlags()
{
    if (!state.notedMode) return 0;
    return TakesNotedMode() ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// On X11 the window goes where the output it covers is.
void PrepareToCover(SDL_Window* window)
{
    if (state.notedMode) {
        if (TakesNotedMode()) SDL_SetWindowDisplayMode(window, &*state.notedMode);
        return;
    }
    if (state.desktop) {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_SetWindowPosition(window, x + state.coveredAt.x, y + state.coveredAt.y);
    }
    sdl_backend::MarkFullscreenForWindowManager(window);
}

}  // namespace sdl_backend

namespace native {

std::vector<Mode> ScreenModes()
{
    std::vector<Mode> modes;
    if (state.display == sdl_backend::DisplayKind::x11) {
        state.offered = OfferedOnX11();
        for (std::size_t i = 0; i < state.offered.size(); ++i)
            modes.push_back({state.offered[i].width, state.offered[i].height, static_cast<int>(i)});
        return modes;
    }
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode offered;
        if (SDL_GetDisplayMode(0, i, &offered) == 0) modes.push_back({offered.w, offered.h, i});
    }
    // A size the output lacks is no reason to refuse: the window covers it.
    if (sdl_backend::OnWayland()) modes.push_back({0, 0, -1, true});
    return modes;
}

bool SetDisplayMode(const Mode& mode)
{
    if (state.display == sdl_backend::DisplayKind::x11)
        return SetOnX11(state.offered.at(static_cast<std::size_t>(mode.index)));
    SDL_DisplayMode offered{};
    if (!mode.anySize && SDL_GetDisplayMode(0, mode.index, &offered) != 0) return false;
    state.notedMode = offered;
    return true;
}

void RestoreDisplayMode()
{
    if (state.desktop) {
        screen_setting::Apply(state.randr, screen_setting::Uncovering(screen_setting::Current(state.randr),
                                                                      *state.desktop, state.coveredCrtc));
        sdl_backend::ForgetModeLeft();
        sdl_backend::ReleaseDesktopModeGuard();
    }
    state.desktop.reset();
    state.notedMode.reset();
}

}  // namespace native
