// This file turns SDL's events into native messages, and termination signals
// into close requests.
//
// Implemented:
// - window events: close, minimise and restore, focus gained and lost (as
//   WM_ACTIVATE with the minimised word), size changes (WM_SIZE, in device
//   pixels), a move to a screen of another density (WM_DPICHANGED)
// - keys as WM_KEYDOWN/WM_KEYUP, or the system-key messages while Alt is held
//   (not with Ctrl: that is AltGr) and for F10; a release is of the kind its
//   press was, also when SDL reports it on focus loss, but Alt's own after
//   another key is a WM_KEYUP, as Win32's; auto-repeat with the
//   previous-state bit; keys SDL reports before it names a window go to the
//   focus window
// - the character a key press typed, from SDL's text input
// - SIGINT and SIGTERM as a close request, a second one while the first
//   waits as the signal itself; SIGPIPE ignored once the display is up
// Left out:
// - mouse, paint and erase messages
#include <csignal>

#include "platform/core/key_message.h"
#include "platform/sdl/sdl_backend.h"

using sdl_backend::state;

namespace {

// A second request while the first still waits (a message box is open, or
// the textures are loading) ends the program at once, as the signal would
// without a handler; the display guardian then puts the desktop's mode back.
void RequestClose(int signal)
{
    if (state.closeRequested) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    }
    state.closeRequested = 1;
}

native::Message MakeMessage(native::Window* window, UINT code, WPARAM wParam, LPARAM lParam, Uint32 time)
{
    return native::Message{window, code, wParam, lParam, time};
}

WPARAM ActivateState(WORD state, const native::Window& window)
{
    return MAKEWPARAM(state, window.minimised ? 1 : 0);
}

bool WindowEventMessage(const SDL_WindowEvent& event, native::Message* message)
{
    native::Window* window = sdl_backend::WindowWithSdlId(event.windowID);
    if (!window) return false;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT code = 0;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: code = WM_CLOSE; break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->minimised = true;
        code = WM_ACTIVATE;
        wParam = ActivateState(WA_INACTIVE, *window);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL also reports the end of maximising; only a minimised
        // window is restored.
        if (!window->minimised) return false;
        window->minimised = false;
        code = WM_ACTIVATE;
        wParam = ActivateState(WA_ACTIVE, *window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        const bool gained = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        sdl_backend::NoteFocusChange(gained);
        code = WM_ACTIVATE;
        wParam = ActivateState(gained ? WA_ACTIVE : WA_INACTIVE, *window);
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const bool maximised = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
        int width = 0, height = 0;
        native::ClientSize(window, &width, &height);
        code = WM_SIZE;
        wParam = maximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
        lParam = MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height));
        break;
    }
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
        const UINT dpi = native::WindowDpi(window);
        if (dpi == window->dpi) return false;
        window->dpi = dpi;
        code = WM_DPICHANGED;
        wParam = MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi));
        break;
    }
    default: return false;
    }
    *message = MakeMessage(window, code, wParam, lParam, event.timestamp);
    return true;
}

// SDL takes its keyboard focus some time after the window has it and
// reports keys typed meanwhile without a window; the core gives those to
// the focus window.
bool KeyEventMessage(const SDL_KeyboardEvent& event, native::Message* message)
{
    const WPARAM key = sdl_backend::VirtualKeyFor(event.keysym);
    if (key == 0) return false;
    const bool pressed = event.type == SDL_KEYDOWN;
    const bool altHeld = (event.keysym.mod & KMOD_ALT) && !(event.keysym.mod & KMOD_CTRL);
    const key_message::Words words =
        key_message::Of(key, pressed, event.repeat != 0, altHeld, &state.pressedAsSystemKey[event.keysym.scancode],
                        &state.altCombined);
    native::Window* window = event.windowID != 0 ? sdl_backend::WindowWithSdlId(event.windowID) : nullptr;
    if (event.windowID != 0 && !window) return false;
    *message = MakeMessage(window, words.code, key, words.lParam, event.timestamp);
    return true;
}

// Returns the first code point of SDL's text for the key press, which SDL
// queues right behind the press, or 0 when the key typed no text.
WPARAM TextTypedByLastPress()
{
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 || event.type != SDL_TEXTINPUT)
        return 0;
    SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    const auto* text = reinterpret_cast<const unsigned char*>(event.text.text);
    WPARAM codePoint = text[0];
    if (codePoint < 0x80) return codePoint;
    const int continuation = codePoint >= 0xF0 ? 3 : codePoint >= 0xE0 ? 2 : 1;
    codePoint &= 0x3F >> continuation;
    for (int i = 1; i <= continuation && text[i]; ++i) codePoint = (codePoint << 6) | (text[i] & 0x3F);
    return codePoint;
}

}  // namespace

namespace sdl_backend {

// Ctrl+C or a kill becomes a close request, so the display mode is restored
// by the program's own teardown. A display that goes away must end the
// program through Xlib's I/O error exit, which says why, not silently with
// SIGPIPE on a write to its closed connection.
void WatchTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = RequestClose;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace sdl_backend

namespace native {

// Events that mean nothing to a window procedure are skipped. A close
// request waits until there is a window to ask.
bool NextMessage(Message* message)
{
    if (state.closeRequested && !state.windows.empty()) {
        state.closeRequested = 0;
        *message = MakeMessage(nullptr, WM_CLOSE, 0, 0, SDL_GetTicks());
        return true;
    }
    sdl_backend::FollowKeyboardGroup();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_WINDOWEVENT:
            if (WindowEventMessage(event.window, message)) return true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (KeyEventMessage(event.key, message)) return true;
            break;
        default: break;
        }
    }
    return false;
}

// Ctrl with a letter types its control character, which SDL gives no text for.
WPARAM CharacterTyped(WPARAM key)
{
    if (key >= 'A' && key <= 'Z' && (SDL_GetModState() & KMOD_CTRL)) return key - 'A' + 1;
    return TextTypedByLastPress();
}

}  // namespace native
