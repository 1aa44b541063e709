// The mipmap levels GLU's gluBuild2DMipmaps uploads for unsigned bytes: level
// 0 at the nearest power of two of each side, scaled with GLU's box filter
// when a side is not one already, then each level halved from the one before.
// Plain bytes in, plain bytes out, so that it is tested against GLU itself.
#pragma once

#include <cstddef>
#include <vector>

namespace gl1es {

struct MipLevel {
    int width, height;
    std::vector<unsigned char> pixels;  // rows packed tightly
};

std::vector<MipLevel> GluMipmapLevels(int width, int height, int components, std::size_t rowBytes,
                                      const unsigned char* pixels);
// Called with a picture of `width` x `height` pixels of `components` bytes,
// its rows `rowBytes` apart (GL's unpack alignment applied); both sides at
// least 1. Gives every level down to 1 x 1, level 0 first.

}  // namespace gl1es
