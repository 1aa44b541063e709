// This file turns KeyboardEvent's key and code into Win32 virtual-key codes:
// a letter as the layout types it, or where the layout types none, as the
// letter at its place on a US keyboard; other keys by their name.
#include <cstring>

#include "platform/web/web_backend.h"

namespace {

struct KeyName {
    const char* name;
    WPARAM virtualKey;
};

// These keys are found by their name; punctuation counts as the layout types
// it, with the codes of its place on a US keyboard.
constexpr KeyName namedKeys[] = {
    {"Backspace", VK_BACK},   {"Tab", VK_TAB},           {"Clear", VK_CLEAR},
    {"Enter", VK_RETURN},     {"Shift", VK_SHIFT},       {"Control", VK_CONTROL},
    {"Alt", VK_MENU},         {"AltGraph", VK_MENU},     {"Pause", VK_PAUSE},
    {"CapsLock", VK_CAPITAL}, {"Escape", VK_ESCAPE},     {" ", VK_SPACE},
    {"PageUp", VK_PRIOR},     {"PageDown", VK_NEXT},     {"End", VK_END},
    {"Home", VK_HOME},        {"ArrowLeft", VK_LEFT},    {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT}, {"ArrowDown", VK_DOWN},    {"PrintScreen", VK_SNAPSHOT},
    {"Insert", VK_INSERT},    {"Delete", VK_DELETE},     {"ContextMenu", VK_APPS},
    {"NumLock", VK_NUMLOCK},  {"ScrollLock", VK_SCROLL}, {";", VK_OEM_1},
    {"=", VK_OEM_PLUS},       {",", VK_OEM_COMMA},       {"-", VK_OEM_MINUS},
    {".", VK_OEM_PERIOD},     {"/", VK_OEM_2},           {"`", VK_OEM_3},
    {"[", VK_OEM_4},          {"\\", VK_OEM_5},          {"]", VK_OEM_6},
    {"'", VK_OEM_7},
};

// The keypad's operators are found by their place, whatever they type.
constexpr KeyName keypadOperators[] = {
    {"NumpadMultiply", VK_MULTIPLY}, {"NumpadAdd", VK_ADD},         {"NumpadSubtract", VK_SUBTRACT},
    {"NumpadDivide", VK_DIVIDE},     {"NumpadDecimal", VK_DECIMAL}, {"NumpadEnter", VK_RETURN},
};

template <std::size_t count>
WPARAM LookUp(const KeyName (&table)[count], const char* name)
{
    for (const KeyName& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.virtualKey;
    return 0;
}

bool IsOneLetter(const char* text) { return text[0] != '\0' && text[1] == '\0'; }

// Returns the code of a function key, "F1" to "F24", or 0 for any other.
WPARAM FunctionKey(const char* key)
{
    if (key[0] != 'F' || key[1] < '1' || key[1] > '9') return 0;
    const int number = key[2] == '\0' ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
    if (key[2] != '\0' && (key[2] < '0' || key[2] > '9' || key[3] != '\0')) return 0;
    return number >= 1 && number <= 24 ? VK_F1 + static_cast<WPARAM>(number - 1) : 0;
}

// Returns, for "KeyA" to "KeyZ", the letter at that place on a US keyboard.
WPARAM LetterAtPlace(const char* code)
{
    if (std::strncmp(code, "Key", 3) != 0 || !IsOneLetter(code + 3)) return 0;
    return code[3] >= 'A' && code[3] <= 'Z' ? static_cast<WPARAM>(code[3]) : 0;
}

}  // namespace

namespace web_backend {

WPARAM VirtualKeyFor(const EmscriptenKeyboardEvent& event)
{
    const char* key = event.key;
    if (IsOneLetter(key) && key[0] >= 'a' && key[0] <= 'z') return static_cast<WPARAM>(key[0] - 'a' + 'A');
    if (IsOneLetter(key) && key[0] >= 'A' && key[0] <= 'Z') return static_cast<WPARAM>(key[0]);
    const bool keypad = event.location == DOM_KEY_LOCATION_NUMPAD;
    if (IsOneLetter(key) && key[0] >= '0' && key[0] <= '9')
        return keypad ? VK_NUMPAD0 + static_cast<WPARAM>(key[0] - '0') : static_cast<WPARAM>(key[0]);
    if (const WPARAM function = FunctionKey(key)) return function;
    if (keypad)
        if (const WPARAM keypadKey = LookUp(keypadOperators, event.code)) return keypadKey;
    if (std::strcmp(key, "Meta") == 0) return event.location == DOM_KEY_LOCATION_RIGHT ? VK_RWIN : VK_LWIN;
    if (const WPARAM named = LookUp(namedKeys, key)) return named;
    return LetterAtPlace(event.code);
}

}  // namespace web_backend
