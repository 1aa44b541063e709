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

    // Copies the named files of the repository's img/ into the scratch img/.
    void InstallTextures(const std::vector<std::string>& names);
    void InstallAllTextures();
    std::string ScratchPath(const std::string& relative) const;

    // Windowed creation at the program's size, with every texture present.
    void CreateWindowedViewer();

private:
    std::string previousDirectory_;
    std::string scratch_;
};

extern const std::vector<std::string> allTextureFiles;

// Messages of the boxes shown so far, as "caption: text".
std::vector<std::string> ShownMessages();

// How often the program has called `function` so far.
int CallCount(const std::string& function);

GLint GetInteger(GLenum name);

using Rgb = std::array<int, 3>;

// Window coordinates, from the bottom left.
struct Pixel {
    int x, y;
};

// The colour of one pixel of the current colour buffer.
Rgb ColourAt(Pixel p);

// BMP files built byte by byte, little-endian.
using Bytes = std::vector<unsigned char>;

void Put16(Bytes& bytes, std::uint32_t value);
void Put32(Bytes& bytes, std::uint32_t value);

// Where masks or the colour table start: after the file header and a 40-byte
// bitmap header.
constexpr std::size_t tableStart = 54;

// A 40-byte bitmap header with the width, height, bit count, compression and
// colour count given.
Bytes InfoHeader(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, std::size_t dataSize);

// A whole file: file header, that bitmap header, `table` (masks or colour
// table) and the pixel data.
Bytes InfoBitmap(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, const Bytes& table, const Bytes& data);

void WriteFile(const std::string& path, const Bytes& bytes);
