// This file turns pixel-format requests into SDL's GL attributes.
//
// Implemented: colour (5-6-5 below 24 bits, else 8-8-8), alpha, depth,
// stencil and accumulation sizes as minimums, double buffering.
// Left out: colour shifts, auxiliary buffers, layers, stereo.
#include "platform/sdl/sdl_pixel_format.h"

// Below 24 colour bits a request gets the least colour SDL offers, 5-6-5.
GlAttributes GlAttributesFor(const PIXELFORMATDESCRIPTOR& request)
{
    const bool trueColour = request.cColorBits >= 24;
    return {{SDL_GL_RED_SIZE, trueColour ? 8 : 5},
            {SDL_GL_GREEN_SIZE, trueColour ? 8 : 6},
            {SDL_GL_BLUE_SIZE, trueColour ? 8 : 5},
            {SDL_GL_ALPHA_SIZE, request.cAlphaBits},
            {SDL_GL_DEPTH_SIZE, request.cDepthBits},
            {SDL_GL_STENCIL_SIZE, request.cStencilBits},
            {SDL_GL_ACCUM_RED_SIZE, request.cAccumRedBits},
            {SDL_GL_ACCUM_GREEN_SIZE, request.cAccumGreenBits},
            {SDL_GL_ACCUM_BLUE_SIZE, request.cAccumBlueBits},
            {SDL_GL_ACCUM_ALPHA_SIZE, request.cAccumAlphaBits},
            {SDL_GL_DOUBLEBUFFER, (request.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0}};
}

void RequestGlAttributes(const GlAttributes& attributes)
{
    for (const GlAttribute& attribute : attributes) SDL_GL_SetAttribute(attribute.name, attribute.minimum);
#ifdef KESTRAVIN_GLES2
    // The GLES 2 build draws through gl1es, which needs an OpenGL ES 2.0 context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#endif
}
