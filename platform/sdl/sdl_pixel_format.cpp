// Pixel-format requests as SDL's GL attributes.
//
// Implemented: colour (5-6-5 below 24 bits, else 8-8-8), alpha, depth,
// stencil and accumulation sizes as minimums, double buffering.
// Left out: colour shifts, auxiliary buffers, layers, stereo.
#include "platform/sdl/sdl_pixel_format.h"

#include <iterator>

namespace {

constexpr SDL_GLattr glAttributeNames[] = {
    SDL_GL_RED_SIZE,       SDL_GL_GREEN_SIZE,      SDL_GL_BLUE_SIZE,       SDL_GL_ALPHA_SIZE,
    SDL_GL_DEPTH_SIZE,     SDL_GL_STENCIL_SIZE,    SDL_GL_ACCUM_RED_SIZE,  SDL_GL_ACCUM_GREEN_SIZE,
    SDL_GL_ACCUM_BLUE_SIZE, SDL_GL_ACCUM_ALPHA_SIZE, SDL_GL_DOUBLEBUFFER};
static_assert(std::size(glAttributeNames) == glAttributeCount, "one value per attribute");

}  // namespace

// Below 24 colour bits the least colour SDL offers: 5-6-5.
GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request)
{
    const bool trueColour = request.cColorBits >= 24;
    return {trueColour ? 8 : 5,
            trueColour ? 8 : 6,
            trueColour ? 8 : 5,
            request.cAlphaBits,
            request.cDepthBits,
            request.cStencilBits,
            request.cAccumRedBits,
            request.cAccumGreenBits,
            request.cAccumBlueBits,
            request.cAccumAlphaBits,
            (request.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0};
}

void RequestGlAttributes(const GlAttributes& attributes)
{
    for (int i = 0; i < glAttributeCount; ++i) SDL_GL_SetAttribute(glAttributeNames[i], attributes[i]);
}
