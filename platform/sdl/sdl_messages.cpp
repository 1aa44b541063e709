// The message queue: messages the program posted come first, then SDL's
// events in the form the window procedure expects, one per PeekMessageA.
#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <deque>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr WPARAM closeKey = VK_F1 + 3;      // F4
constexpr WPARAM closeCommand = 0xF060;    // SC_CLOSE
constexpr LPARAM keyAltBit = LPARAM{1} << 29;
constexpr LPARAM keyWasDownBit = LPARAM{1} << 30;
constexpr LPARAM keyReleasedBit = LPARAM{1} << 31;

std::deque<MSG> posted;
// A key pressed with Alt held is a system key until it is released.
bool pressedAsSystemKey[SDL_NUM_SCANCODES];

volatile std::sig_atomic_t closeRequested = 0;
struct sigaction previousInterruptAction;
struct sigaction previousTerminateAction;
struct sigaction previousPipeAction;

// A second request while the first still waits (a message box is open, or
// the textures are loading) ends the program at once, as the signal would
// without a handler; the display guardian then puts the desktop's mode back.
void RequestClose(int signal)
{
    if (closeRequested) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    }
    closeRequested = 1;
}

// SDL shows message boxes from a forked process, which keeps the viewer's
// handlers; when a second signal ends the viewer, its box must go too.
void EndWithTheViewer() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

MSG MakeMessage(HWND window, UINT code, WPARAM wParam, LPARAM lParam, Uint32 time)
{
    MSG message{};
    message.hwnd = window;
    message.message = code;
    message.wParam = wParam;
    message.lParam = lParam;
    message.time = time;
    return message;
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && message.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

WPARAM ActivateState(WORD state, const HWND__& window)
{
    return MAKEWPARAM(state, window.minimised ? 1 : 0);
}

bool WindowEventMessage(const SDL_WindowEvent& event, MSG* message)
{
    HWND window = sdl_backend::WindowWithSdlId(event.windowID);
    if (!window) return false;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT code = 0;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        code = WM_CLOSE;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->minimised = true;
        code = WM_ACTIVATE;
        wParam = ActivateState(WA_INACTIVE, *window);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL also reports the end of maximising; only a minimised window is restored.
        if (!window->minimised) return false;
        window->minimised = false;
        code = WM_ACTIVATE;
        wParam = ActivateState(WA_ACTIVE, *window);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        const bool gained = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        sdl_backend::NoteFocusChange(window, gained);
        code = WM_ACTIVATE;
        wParam = ActivateState(gained ? WA_ACTIVE : WA_INACTIVE, *window);
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const bool maximised = (SDL_GetWindowFlags(window->sdlWindow) & SDL_WINDOW_MAXIMIZED) != 0;
        code = WM_SIZE;
        wParam = maximised ? SIZE_MAXIMIZED : SIZE_RESTORED;
        lParam = MAKELPARAM(static_cast<WORD>(event.data1), static_cast<WORD>(event.data2));
        break;
    }
    default:
        return false;
    }
    *message = MakeMessage(window, code, wParam, lParam, event.timestamp);
    return true;
}

// Keys go to the focus window. SDL takes its keyboard focus some time after
// the window has it and reports keys typed meanwhile without a window.
HWND KeyboardWindow(Uint32 windowId)
{
    return windowId != 0 ? sdl_backend::WindowWithSdlId(windowId) : GetFocus();
}

// Alt makes a system key, unless Ctrl is held too (that is AltGr); F10 is
// always one. A release is of the kind its press was, so every key recorded
// as down also gets its key-up, also when SDL reports releases on focus loss.
bool KeyEventMessage(const SDL_KeyboardEvent& event, MSG* message)
{
    HWND window = KeyboardWindow(event.windowID);
    const WPARAM key = sdl_backend::VirtualKeyFor(event.keysym);
    if (!window || key == 0) return false;
    const bool pressed = event.type == SDL_KEYDOWN;
    const bool altHeld = (event.keysym.mod & KMOD_ALT) && !(event.keysym.mod & KMOD_CTRL);
    bool& systemKey = pressedAsSystemKey[event.keysym.scancode];
    if (pressed) systemKey = altHeld || key == VK_F10;

    LPARAM flags = 1;  // repeat count
    if (altHeld) flags |= keyAltBit;
    if (event.repeat || !pressed) flags |= keyWasDownBit;
    if (!pressed) flags |= keyReleasedBit;
    const UINT code = pressed ? (systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN)
                              : (systemKey ? WM_SYSKEYUP : WM_KEYUP);
    *message = MakeMessage(window, code, key, flags, event.timestamp);
    return true;
}

// Events that mean nothing to a window procedure are skipped.
bool NextEventMessage(MSG* message)
{
    if (closeRequested) {
        if (HWND target = sdl_backend::CloseRequestTarget()) {
            closeRequested = 0;
            *message = MakeMessage(target, WM_CLOSE, 0, 0, SDL_GetTicks());
            return true;
        }
    }
    if (!sdl_backend::VideoRunning()) return false;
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
        default:
            break;
        }
    }
    return false;
}

// The first code point of SDL's text for the key press, which SDL queues
// right behind the press; 0 when the key typed no text.
WPARAM TextTypedByLastPress()
{
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        event.type != SDL_TEXTINPUT)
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

// Control characters type no text in SDL; they follow from the key itself.
WPARAM CharacterTyped(WPARAM key)
{
    if (key == VK_ESCAPE || key == VK_RETURN || key == VK_BACK || key == VK_TAB) return key;
    if (key >= 'A' && key <= 'Z' && (SDL_GetModState() & KMOD_CTRL)) return key - 'A' + 1;
    return sdl_backend::VideoRunning() ? TextTypedByLastPress() : 0;
}

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return sdl_backend::IsLiveWindow(window) ? window->procedure(window, message, wParam, lParam) : 0;
}

}  // namespace

namespace sdl_backend {

void DropMessagesFor(HWND window)
{
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [window](const MSG& message) { return message.hwnd == window; }),
                 posted.end());
}

// Ctrl+C or a kill becomes a close request, so the display mode is restored
// by the program's own teardown. A display that goes away must end the
// program through Xlib's I/O error exit, which says why, not silently with
// SIGPIPE on a write to its closed connection.
void WatchTerminationSignals()
{
    static const bool boxesEndWithTheViewer = pthread_atfork(nullptr, nullptr, EndWithTheViewer) == 0;
    (void)boxesEndWithTheViewer;
    struct sigaction action {};
    action.sa_handler = RequestClose;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterruptAction);
    sigaction(SIGTERM, &action, &previousTerminateAction);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipeAction);
}

void RestoreTerminationSignals()
{
    sigaction(SIGINT, &previousInterruptAction, nullptr);
    sigaction(SIGTERM, &previousTerminateAction, nullptr);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
}

}  // namespace sdl_backend

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!message) return FALSE;
    auto found = std::find_if(posted.begin(), posted.end(), [&](const MSG& queued) {
        return Matches(queued, window, filterMin, filterMax);
    });
    MSG fromEvents;
    while (found == posted.end() && NextEventMessage(&fromEvents)) {
        posted.push_back(fromEvents);
        if (Matches(fromEvents, window, filterMin, filterMax)) found = std::prev(posted.end());
    }
    if (found == posted.end()) return FALSE;
    *message = *found;
    if (removeFlags & PM_REMOVE) posted.erase(found);
    return TRUE;
}

// The character goes to the front so that it is the next message taken.
BOOL TranslateMessage(const MSG* message)
{
    if (!message) return FALSE;
    const UINT code = message->message;
    if (code == WM_KEYDOWN) {
        const WPARAM character = CharacterTyped(message->wParam);
        if (character != 0)
            posted.push_front(MakeMessage(message->hwnd, WM_CHAR, character, message->lParam, message->time));
    }
    return code == WM_KEYDOWN || code == WM_KEYUP || code == WM_SYSKEYDOWN || code == WM_SYSKEYUP;
}

LRESULT DispatchMessageA(const MSG* message)
{
    return message ? SendToWindow(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

void PostQuitMessage(int exitCode)
{
    posted.push_back(MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, SDL_GetTicks()));
}

// Alt+F4 asks the window to close, the way the system menu's Close does;
// that matters where no window manager takes the keystroke first.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_SYSKEYDOWN && wParam == closeKey)
        return SendToWindow(window, WM_SYSCOMMAND, closeCommand, 0);
    if (message == WM_SYSCOMMAND && wParam == closeCommand) return SendToWindow(window, WM_CLOSE, 0, 0);
    return 0;
}
