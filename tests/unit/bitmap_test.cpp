#include "scene/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& bytes, std::uint32_t value)
{
    bytes.push_back(value & 0xFF);
    bytes.push_back(value >> 8 & 0xFF);
}

void Put32(Bytes& bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// A file with a 40-byte header; `table` holds masks and colour table.
Bytes InfoBitmap(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, const Bytes& table, const Bytes& data)
{
    Bytes file = {'B', 'M'};
    Put32(file, static_cast<std::uint32_t>(14 + 40 + table.size() + data.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(14 + 40 + table.size()));
    Put32(file, 40);
    Put32(file, static_cast<std::uint32_t>(width));
    Put32(file, static_cast<std::uint32_t>(height));
    Put16(file, 1);
    Put16(file, bitCount);
    Put32(file, compression);
    Put32(file, static_cast<std::uint32_t>(data.size()));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, colorsUsed);
    Put32(file, 0);
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

struct Decoded {
    BitmapResult result;
    std::int32_t width = 0, height = 0;
    Bytes pixels;
};

Decoded Decode(const Bytes& file)
{
    RgbImage* image = nullptr;
    Decoded decoded;
    decoded.result = DecodeBitmap(file.data(), file.size(), &image);
    if (image) {
        decoded.width = image->width;
        decoded.height = image->height;
        decoded.pixels.assign(image->pixels, image->pixels + image->width * image->height * 3);
        ReleaseRgbImage(image);
    }
    return decoded;
}

TEST(DecodeBitmap, TwentyFourBitRowsAreRepackedAsRgb)
{
    // 3 x 2, rows padded to 12 bytes, bottom row first in the file.
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    const Decoded decoded = Decode(InfoBitmap(3, 2, 24, 0, 0, {}, data));
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
}

}  // namespace
