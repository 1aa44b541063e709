// This header makes the mipmap levels GLU's gluBuild2DMipmaps uploads for
// unsigned bytes: level 0 at the nearest power of two of each side, scaled
// with GLU's box filter when a side is not one already, then each level
// halved from the one before. It takes plain bytes and gives plain bytes, so
// that it is tested against GLU itself.
#pragma once

#include <cstddef>
#include <vector>

namespace gl1es {

struct MipLevel {
    int width, height;
    // The rows are packed tightly.
    std::vector<unsigned char> pixels;
};

// Called with a picture of `width` x `height` pixels of `components` bytes,
// its rows `rowBytes` apart (GL's unpack alignment applied), both sides at
// least 1; returns every level down to 1 x 1, level 0 first.
std::vector<MipLevel> GluMipmapLevels(int width, int height, int components, std::size_t rowBytes,
                                      const unsigned char* pixels);

}  // namespace gl1es
