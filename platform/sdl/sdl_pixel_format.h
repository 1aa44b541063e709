// How a Win32 pixel-format request becomes SDL's GL attributes; also used by
// tools/frame_floor, so that it draws into the same buffers as the viewer.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/platform.h"

struct GlAttribute {
    SDL_GLattr name;
    int minimum;
};
// One attribute SDL is asked for, with its least value.

inline bool operator==(const GlAttribute& a, const GlAttribute& b)
{
    return a.name == b.name && a.minimum == b.minimum;
}

using GlAttributes = std::vector<GlAttribute>;

GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request);
// Any time: the attributes that give at least the buffers `request` asks
// for.

void RequestGlAttributes(const GlAttributes& attributes);
// Before an SDL window is created: the window and its contexts get them.
