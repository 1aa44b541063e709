// This table lists the keys as users read of them, in the order that --help,
// the README, the manual and the Windows README (made from this table at
// build time) list them; an end-to-end case holds the first three together.
#pragma once

#include <cstdio>
#include <string>

struct KeyHelp {
    const char* keys;
    const char* effect;
};

constexpr KeyHelp keyHelp[] = {
    {"Left, Right", "turn the camera"},
    {"A, Z", "tilt the camera up, down"},
    {"Up, Down", "move the camera in, out"},
    {"O", "reset the view"},
    {"L", "lighting on or off"},
    {"B", "additive blending on or off"},
    {"G", "fog on, next fog mode"},
    {"F", "fog off, until the next G"},
    {"F1", "switch between fullscreen and windowed"},
    {"Escape", "quit"},
};

// Called by --help and by the Windows README's generator; returns one line
// per key, "  KEYS          EFFECT\n".
inline std::string KeyLines()
{
    std::string lines;
    for (const KeyHelp& key : keyHelp) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-14s%s\n", key.keys, key.effect);
        lines += line;
    }
    return lines;
}
