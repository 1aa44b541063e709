// A fresh program for every test: headless platform and viewer state reset,
// and a scratch working directory whose img/ holds only the textures a test
// installs.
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

    void InstallTextures(const std::vector<std::string>& names);
    void InstallAllTextures();
    // Copies the named files of the repository's img/ (all six) into the
    // scratch img/.

    std::string ScratchPath(const std::string& relative) const;
    // A path in the scratch working directory.

    void CreateWindowedViewer();
    // Windowed creation at the program's size, with every texture present.

private:
    std::string previousDirectory_;
    std::string scratch_;
};

extern const std::vector<std::string> allTextureFiles;
// The six pictures' file names, slot by slot.

std::vector<std::string> ShownMessages();
// The boxes shown so far, as "caption: text".

int CallCount(const std::string& function);
// How often the program has called `function` so far.

GLint GetInteger(GLenum name);
// With a current context: the GL state's integer.

using Rgb = std::array<int, 3>;

struct Pixel {
    int x, y;
};
// Window coordinates, from the bottom left.

Rgb ColourAt(Pixel p);
// With a current context: the colour of one pixel of its colour buffer.

using Bytes = std::vector<unsigned char>;
// A BMP file built byte by byte, little-endian.

void Put16(Bytes& bytes, std::uint32_t value);
void Put32(Bytes& bytes, std::uint32_t value);

constexpr std::size_t tableStart = 54;
// Where masks or the colour table start: after the file header and a 40-byte
// bitmap header.

Bytes InfoHeader(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, std::size_t dataSize);
// A 40-byte bitmap header with the width, height, bit count, compression and
// colour count given.

Bytes InfoBitmap(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, const Bytes& table, const Bytes& data);
// A whole file: file header, that bitmap header, `table` (masks or colour
// table) and the pixel data.

void WriteFile(const std::string& path, const Bytes& bytes);
