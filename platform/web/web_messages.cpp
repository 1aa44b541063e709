// This file turns the page's events into native messages.
//
// Implemented:
// - keys as WM_KEYDOWN/WM_KEYUP, or the system-key messages while Alt is
//   held (not with Ctrl: that is AltGr) and for F10; a release is of the
//   kind its press was, but Alt's own after another key is a WM_KEYUP, as
//   Win32's; auto-repeat with the previous-state bit; none while a box is
//   open (its keys are the box's)
// - the browser's own action of a key the program reads is prevented (F1's
//   help, the arrows' scrolling); with Ctrl or Meta held, and for F5, F11
//   and F12, the browser keeps its keys
// - the character a key press typed, from the key's text
// - the page's touch controls' keys, pressed as on a keyboard; each press
//   lasts until an idle pass has seen it
// - fullscreen left by the browser itself as the user's F1, once any box
//   open meanwhile is answered
// - focus and blur of the page as WM_ACTIVATE; a hidden page (another tab,
//   a minimised browser) as minimised, a visible one as restored
// Left out:
// - mouse, paint and erase messages; closing (a page is left, not closed)
#include <emscripten.h>

#include "platform/core/key_message.h"
#include "platform/web/web_backend.h"

using web_backend::state;

namespace {

bool pageHidden = false;

DWORD Now() { return static_cast<DWORD>(emscripten_get_now()); }

// Returns the first code point of the key's text, or 0 for a named key.
WPARAM TextOf(const char* key)
{
    const auto* text = reinterpret_cast<const unsigned char*>(key);
    WPARAM codePoint = text[0];
    if (codePoint < 0x80) return text[0] != 0 && text[1] == 0 ? codePoint : 0;
    const int continuation = codePoint >= 0xF0 ? 3 : codePoint >= 0xE0 ? 2 : 1;
    codePoint &= 0x3F >> continuation;
    for (int i = 1; i <= continuation; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (text[i] & 0x3F);
    }
    return text[continuation + 1] == 0 ? codePoint : 0;
}

// Ctrl with a letter types its control character.
WPARAM CharacterOf(const EmscriptenKeyboardEvent& event, WPARAM key)
{
    if (event.ctrlKey && key >= 'A' && key <= 'Z') return key - 'A' + 1;
    return TextOf(event.key);
}

// The browser keeps these: F5 reloads, F11 and F12 are its fullscreen and
// tools.
constexpr WPARAM browserFunctionKeys[] = {VK_F1 + 4, VK_F1 + 10, VK_F1 + 11};

bool BrowserKeepsKey(const EmscriptenKeyboardEvent& event, WPARAM key)
{
    if (event.ctrlKey || event.metaKey) return true;
    for (WPARAM browserKey : browserFunctionKeys)
        if (key == browserKey) return true;
    return false;
}

// Without a window, the core gives the key to the focus window.
void QueueKey(WPARAM key, bool pressed, bool repeat, bool altHeld, WPARAM character,
              native::Window* window = nullptr)
{
    const key_message::Words words =
        key_message::Of(key, pressed, repeat, altHeld, &state.pressedAsSystemKey[key], &state.altCombined);
    state.events.push_back({native::Message{window, words.code, key, words.lParam, Now()}, character});
}

EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* event, void*)
{
    if (state.boxOpen) return EM_FALSE;
    const WPARAM key = web_backend::VirtualKeyFor(*event);
    if (key == 0) return EM_FALSE;
    const bool pressed = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    QueueKey(key, pressed, event->repeat != 0, event->altKey && !event->ctrlKey,
             pressed ? CharacterOf(*event, key) : 0);
    return BrowserKeepsKey(*event, key) ? EM_FALSE : EM_TRUE;
}

// A control released before an idle pass saw its key down lets go after it.
void ReleaseWaitingControls()
{
    for (WPARAM key = 0; key < 256; ++key) {
        if (!state.releaseWaits[key] || state.idlePasses <= state.controlPressedAt[key]) continue;
        state.releaseWaits[key] = false;
        QueueKey(key, false, false, false, 0);
    }
}

EM_BOOL OnFocus(int eventType, const EmscriptenFocusEvent*, void*)
{
    web_backend::QueueActivation(eventType == EMSCRIPTEN_EVENT_FOCUS ? WA_ACTIVE : WA_INACTIVE);
    return EM_FALSE;
}

// Fullscreen left by the browser itself (its own Escape, F11, a phone's back
// gesture) is told to the program as the user's F1 would tell it.
EM_BOOL OnFullscreenChange(int, const EmscriptenFullscreenChangeEvent* event, void*)
{
    if (event->isFullscreen || !state.fullscreenAsked) return EM_FALSE;
    state.fullscreenAsked = false;
    if (state.boxOpen)
        state.switchAfterBox = true;
    else
        web_backend::SwitchToWindowed();
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*)
{
    pageHidden = event->hidden;
    web_backend::QueueActivation(pageHidden ? WA_INACTIVE : WA_ACTIVE);
    return EM_FALSE;
}

}  // namespace

namespace web_backend {

void WatchPageEvents()
{
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(page, nullptr, EM_TRUE, OnKey);
    // The callback is not in the capture phase, where an element's focus
    // would count too.
    emscripten_set_focus_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_blur_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE,
                                             OnFullscreenChange);
}

void PressKey(WPARAM key, bool pressed, native::Window* window)
{
    if (state.boxOpen) return;
    if (pressed) {
        state.controlPressedAt[key] = state.idlePasses;
        state.releaseWaits[key] = false;
        QueueKey(key, true, false, false, key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : 0, window);
    } else if (state.idlePasses > state.controlPressedAt[key]) {
        QueueKey(key, false, false, false, 0);
    } else {
        state.releaseWaits[key] = true;
    }
}

// The press goes to the window itself: the page may have lost the focus with
// fullscreen.
void SwitchToWindowed()
{
    if (state.windows.empty()) return;
    PressKey(VK_F1, true, state.windows.back().get());
    PressKey(VK_F1, false);
}

void QueueActivation(WORD activeState) { QueueEvent(WM_ACTIVATE, MAKEWPARAM(activeState, pageHidden ? 1 : 0), 0); }

void QueueEvent(UINT code, WPARAM wParam, LPARAM lParam, WPARAM character)
{
    if (!state.windows.empty()) QueueEventFor(state.windows.back().get(), code, wParam, lParam, character);
}

void QueueEventFor(native::Window* window, UINT code, WPARAM wParam, LPARAM lParam, WPARAM character)
{
    state.events.push_back({native::Message{window, code, wParam, lParam, Now()}, character});
}

}  // namespace web_backend

namespace native {

bool NextMessage(Message* message)
{
    ReleaseWaitingControls();
    if (state.events.empty()) web_backend::FollowPageLayout();
    if (state.events.empty()) {
        ++state.idlePasses;
        return false;
    }
    *message = state.events.front().message;
    state.lastCharacter = state.events.front().character;
    state.events.erase(state.events.begin());
    return true;
}

WPARAM CharacterTyped(WPARAM) { return state.lastCharacter; }

}  // namespace native

// The page's touch controls press keys through this.
extern "C" EMSCRIPTEN_KEEPALIVE void PressTouchControl(int key, int pressed)
{
    if (key > 0 && key < 256) web_backend::PressKey(static_cast<WPARAM>(key), pressed != 0);
}
