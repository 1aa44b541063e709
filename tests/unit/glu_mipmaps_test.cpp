// These tests set gl1es's mipmap levels beside the ones GLU itself uploads to
// Mesa's GL 1.x, read back level by level, for pictures whose sides are powers
// of two and for ones GLU scales first. Rows are byte-aligned, as the scene
// gives them: GLU uploads the levels it makes with the caller's unpack
// alignment, so under a larger one its levels of rows that are not a multiple
// of it come out skewed.
#include "gl1es/glu_mipmaps.h"

#include <GL/glu.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Picture {
    int width, height;
};

std::size_t RowBytes(const Picture& p) { return static_cast<std::size_t>(p.width) * 3; }

// Returns bytes that change from pixel to pixel with no pattern a filter would
// hide.
std::vector<unsigned char> Pixels(const Picture& p)
{
    std::vector<unsigned char> bytes(RowBytes(p) * p.height);
    std::uint32_t seed = 12345;
    for (unsigned char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    return bytes;
}

std::vector<gl1es::MipLevel> GluLevels(const Picture& p, const std::vector<unsigned char>& pixels)
{
    unsigned char frame[4];
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    OSMesaMakeCurrent(context, frame, GL_UNSIGNED_BYTE, 1, 1);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<gl1es::MipLevel> levels;
    for (GLint level = 0;; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0) break;
        gl1es::MipLevel read{width, height,
                             std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, read.pixels.data());
        levels.push_back(std::move(read));
    }
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    return levels;
}

class GluMipmaps : public ::testing::TestWithParam<Picture> {};

TEST_P(GluMipmaps, EveryLevelHasGlusSizeAndBytes)
{
    const Picture p = GetParam();
    const auto pixels = Pixels(p);
    const auto expected = GluLevels(p, pixels);
    const auto levels = gl1es::GluMipmapLevels(p.width, p.height, 3, RowBytes(p), pixels.data());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(levels.size(), expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_EQ(levels[i].width, expected[i].width);
        EXPECT_EQ(levels[i].height, expected[i].height);
        EXPECT_EQ(levels[i].pixels, expected[i].pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, GluMipmaps,
                         ::testing::Values(Picture{256, 256},  // the pictures in img/
                                           Picture{8, 2},      // a row of one pixel at the end
                                           Picture{1, 5},      // a column, scaled down
                                           Picture{6, 6},      // scaled up on both sides
                                           Picture{5, 3},      // down on one side, up on the other
                                           Picture{100, 60}, Picture{300, 20}, Picture{23, 97},
                                           Picture{45, 45}),  // boxes over three pixels
                         [](const ::testing::TestParamInfo<Picture>& named) {
                             const Picture& p = named.param;
                             return std::to_string(p.width) + "x" + std::to_string(p.height);
                         });

}  // namespace
