// This header keeps the Win32 rule for the message of a key, which every
// backend applies to its own key events. A key sends the system-key messages
// while Alt is held (not with Ctrl: that is AltGr) and for F10; a release is
// of the kind its press was, but Alt's own after another key is a WM_KEYUP;
// the lParam carries the flags.
#pragma once

#include "platform/platform.h"

namespace key_message {

// The words are a key message's code and lParam.
struct Words {
    UINT code;
    LPARAM lParam;
};

// Called for each key event with a virtual-key code; returns its message.
// `systemKey` is the backend's note of whether the key's press was a system
// key, `altCombined` its one note of whether another key was pressed since
// Alt went down; the function keeps both up to date.
inline Words Of(WPARAM key, bool pressed, bool repeat, bool altHeld, bool* systemKey, bool* altCombined)
{
    if (pressed) *systemKey = altHeld || key == VK_F10;
    // Alt released after a combination is an ordinary key-up, as on Win32.
    if (pressed && !repeat) *altCombined = key != VK_MENU && altHeld;
    if (!pressed && key == VK_MENU && *altCombined) *systemKey = false;

    WORD flags = 0;
    if (altHeld) flags |= KF_ALTDOWN;
    if (repeat || !pressed) flags |= KF_REPEAT;
    if (!pressed) flags |= KF_UP;
    const UINT code = pressed ? (*systemKey ? WM_SYSKEYDOWN : WM_KEYDOWN) : (*systemKey ? WM_SYSKEYUP : WM_KEYUP);
    return {code, MAKELPARAM(1, flags)};
}

}  // namespace key_message
