// How a Win32 pixel-format request becomes SDL's GL attributes; also used by
// tools/frame_floor, so that it draws into the same buffers as the viewer.
#pragma once

#include <SDL.h>

#include <array>

#include "platform/platform.h"

// Minimum sizes, one per attribute SDL is asked for.
constexpr int glAttributeCount = 11;
using GlAttributes = std::array<int, glAttributeCount>;

GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request);

// For the next SDL window to be created.
void RequestGlAttributes(const GlAttributes& attributes);
