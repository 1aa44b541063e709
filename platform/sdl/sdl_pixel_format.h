// How a Win32 pixel-format request becomes SDL's GL attributes; also used by
// tools/frame_floor, so that it draws into the same buffers as the viewer.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/platform.h"

// One attribute SDL is asked for, with its least value.
struct GlAttribute {
    SDL_GLattr name;
    int minimum;
};

inline bool operator==(const GlAttribute& a, const GlAttribute& b)
{
    return a.name == b.name && a.minimum == b.minimum;
}

using GlAttributes = std::vector<GlAttribute>;

GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request);

// For the next SDL window to be created.
void RequestGlAttributes(const GlAttributes& attributes);
