// The fixture gives every test a fresh program: the headless platform and the
// viewer state reset, and a scratch working directory whose img/ holds only
// the textures a test installs.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // These copy the named files of the repository's img/ (or all six) into
    // the scratch img/.
    void InstallTextures(const std::vector<std::string>& names);
    void InstallAllTextures();

    // Returns a path in the scratch working directory.
    std::string ScratchPath(const std::string& relative) const;

    // Creates the viewer windowed at the program's size, with every texture
    // present.
    void CreateWindowedViewer();

private:
    std::string previousDirectory_;
    std::string scratch_;
};

// The list holds the six pictures' file names, slot by slot.
extern const std::vector<std::string> allTextureFiles;

// Returns the boxes shown so far, as "caption: text".
std::vector<std::string> ShownMessages();

// Returns how often the program has called `function` so far.
int CallCount(const std::string& function);

// Returns the GL state's integer; needs a current context.
GLint GetInteger(GLenum name);

using Rgb = std::array<int, 3>;

// A pixel is given in window coordinates, from the bottom left.
struct Pixel {
    int x, y;
};

// Returns the colour of one pixel of the current context's colour buffer.
Rgb ColourAt(Pixel p);

// The bytes hold a BMP file built byte by byte, little-endian.
using Bytes = std::vector<unsigned char>;

void Put16(Bytes& bytes, std::uint32_t value);
void Put32(Bytes& bytes, std::uint32_t value);

// Masks or the colour table start here, after the file header and a 40-byte
// bitmap header.
constexpr std::size_t tableStart = 54;

// Returns a 40-byte bitmap header with the width, height, bit count,
// compression and colour count given.
Bytes InfoHeader(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, std::size_t dataSize);

// Returns a whole file: the file header, that bitmap header, `table` (masks
// or colour table) and the pixel data.
Bytes InfoBitmap(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, const Bytes& table, const Bytes& data);

void WriteFile(const std::string& path, const Bytes& bytes);
