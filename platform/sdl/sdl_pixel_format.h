// This header turns a Win32 pixel-format request into SDL's GL attributes;
// tools/frame_floor uses it too, so that it draws into the same buffers as
// the viewer.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/platform.h"

// An attribute is one SDL is asked for, with its least value.
struct GlAttribute {
    SDL_GLattr name;
    int minimum;
};

inline bool operator==(const GlAttribute& a, const GlAttribute& b)
{
    return a.name == b.name && a.minimum == b.minimum;
}

using GlAttributes = std::vector<GlAttribute>;

// Returns, at any time, the attributes that give at least the buffers
// `request` asks for.
GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request);

// Called before an SDL window is created, so that the window and its
// contexts get these attributes; in the GLES 2 build they are OpenGL ES 2.0
// contexts.
void RequestGlAttributes(const GlAttributes& attributes);
