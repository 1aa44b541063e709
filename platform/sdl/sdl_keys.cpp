// This file turns SDL keys into Win32 virtual-key codes. Letters and digits
// come from SDL's layout-dependent key code, so a letter key has its letter's
// code whatever Shift and Caps Lock do, as on Win32.
//
// Implemented: letters (by position where the layout puts no Latin letter
// there, as Windows does for Cyrillic or Greek), digits, F1-F24, the named
// keys below, the keypad with Num Lock on and off, punctuation at its
// US-keyboard place.
// Left out: left and right variants of Shift, Ctrl and Alt (VK_LSHIFT...),
// media and browser keys.
#include "platform/sdl/sdl_backend.h"

namespace {

struct KeyCode {
    SDL_Keycode sdlKey;
    WPARAM virtualKey;
};

// Punctuation keys carry the codes of their place on a US keyboard.
constexpr KeyCode namedKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_CLEAR, VK_CLEAR},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_LGUI, VK_LWIN},
    {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDLK_SCROLLLOCK, VK_SCROLL},
    {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},
    {SDLK_COMMA, VK_OEM_COMMA},
    {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},
    {SDLK_SLASH, VK_OEM_2},
    {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},
    {SDLK_BACKSLASH, VK_OEM_5},
    {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

// With Num Lock off the keypad is a second set of cursor keys.
constexpr KeyCode keypadNavigation[] = {
    {SDLK_KP_0, VK_INSERT}, {SDLK_KP_1, VK_END},   {SDLK_KP_2, VK_DOWN},        {SDLK_KP_3, VK_NEXT},
    {SDLK_KP_4, VK_LEFT},   {SDLK_KP_5, VK_CLEAR}, {SDLK_KP_6, VK_RIGHT},       {SDLK_KP_7, VK_HOME},
    {SDLK_KP_8, VK_UP},     {SDLK_KP_9, VK_PRIOR}, {SDLK_KP_PERIOD, VK_DELETE},
};

constexpr KeyCode keypadNumbers[] = {
    {SDLK_KP_0, VK_NUMPAD0},     {SDLK_KP_1, VK_NUMPAD0 + 1},  {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3}, {SDLK_KP_4, VK_NUMPAD0 + 4},  {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6}, {SDLK_KP_7, VK_NUMPAD0 + 7},  {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD0 + 9}, {SDLK_KP_PERIOD, VK_DECIMAL},
};

template <std::size_t count>
WPARAM LookUp(const KeyCode (&table)[count], SDL_Keycode sdlKey)
{
    for (const KeyCode& entry : table)
        if (entry.sdlKey == sdlKey) return entry.virtualKey;
    return 0;
}

}  // namespace

namespace sdl_backend {

WPARAM VirtualKeyFor(const SDL_Keysym& key)
{
    const SDL_Keycode sdlKey = key.sym;
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + static_cast<WPARAM>(sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<WPARAM>(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(sdlKey - SDLK_F1);
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return VK_F13 + static_cast<WPARAM>(sdlKey - SDLK_F13);
    const WPARAM keypad = LookUp((key.mod & KMOD_NUM) ? keypadNumbers : keypadNavigation, sdlKey);
    if (keypad != 0) return keypad;
    const WPARAM named = LookUp(namedKeys, sdlKey);
    if (named != 0) return named;
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return 'A' + static_cast<WPARAM>(key.scancode - SDL_SCANCODE_A);
    return 0;
}

}  // namespace sdl_backend
