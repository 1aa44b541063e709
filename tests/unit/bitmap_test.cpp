// These tests decode BMP files written by other encoders, hand-made hostile
// files and file kinds, and check the messages the user sees for files that
// cannot be read.
#include "scene/bitmap.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scene/scene_setup.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;

// The hostile files change the fields at these offsets.
constexpr std::size_t dataOffsetField = 10, headerSizeField = 14, widthField = 18, heightField = 22,
                      planesField = 26, bitCountField = 28, compressionField = 30;

Bytes With32(Bytes file, std::size_t offset, std::uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte) file.at(offset + byte) = value >> (8 * byte) & 0xFF;
    return file;
}

Bytes With16(Bytes file, std::size_t offset, std::uint32_t value)
{
    file.at(offset) = value & 0xFF;
    file.at(offset + 1) = value >> 8 & 0xFF;
    return file;
}

Bytes CutTo(Bytes file, std::size_t size)
{
    file.resize(size);
    return file;
}

// This colour table holds black and white, as 4-byte entries.
const Bytes blackAndWhite = {0, 0, 0, 0, 255, 255, 255, 0};

// These are the pixels of 3 x 2 at 24 bits: rows of 9 bytes padded to 12,
// bottom row first.
const Bytes rgb24Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
Bytes Rgb24() { return InfoBitmap(3, 2, 24, 0, 0, {}, rgb24Data); }

// Returns a 24-bit picture of that size, in bytes that differ from row to row.
Bytes Rgb24Picture(std::int32_t width, std::int32_t height)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    Bytes data(stride * static_cast<std::size_t>(height));
    for (std::size_t byte = 0; byte < data.size(); ++byte) data[byte] = static_cast<unsigned char>(byte * 7);
    return InfoBitmap(width, height, 24, 0, 0, {}, data);
}

// Returns a file of 4 x 2 at 8 bits with a two-colour table.
Bytes Indexed8(const Bytes& data = {0, 1, 0, 1, 1, 0, 1, 0})
{
    return InfoBitmap(4, 2, 8, 0, 2, blackAndWhite, data);
}

Bytes Rle8(const Bytes& codes, std::int32_t width = 4)
{
    return InfoBitmap(width, 2, 8, 1, 2, blackAndWhite, codes);
}

struct Decoded {
    BitmapResult result = BitmapResult::ConversionError;
    std::int32_t width = 0, height = 0;
    Bytes pixels;
};

// Mesa takes no texture with a larger side.
constexpr std::int32_t maxSide = 16384;

// Takes the picture and releases it.
Decoded Taken(BitmapResult result, RgbImage* image)
{
    Decoded decoded;
    decoded.result = result;
    if (image) {
        decoded.width = image->width;
        decoded.height = image->height;
        decoded.pixels.assign(image->pixels, image->pixels + image->width * image->height * 3);
        ReleaseRgbImage(image);
    }
    return decoded;
}

Decoded Decode(const Bytes& file)
{
    RgbImage* image = nullptr;
    const BitmapResult result = DecodeBitmap(file.data(), file.size(), maxSide, &image);
    return Taken(result, image);
}

// Pictures are loaded into a current context with the display window focused,
// as at set-up; its one texture is made here, so that the tests need nothing
// from the repository.
class PictureFileTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        WriteFile("img/img.bmp", InfoBitmap(4, 4, 24, 0, 0, {}, Bytes(48, 128)));
        ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, 16, false));
        ASSERT_TRUE(headless::MessageBoxes().empty());
    }
};

// Reads a binary PPM, its rows turned bottom-up like the decoded pictures.
Decoded ReadPpmBottomUp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Decoded picture;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    Bytes topDown(rowBytes * static_cast<std::size_t>(picture.height));
    in.read(reinterpret_cast<char*>(topDown.data()), static_cast<std::streamsize>(topDown.size()));
    EXPECT_TRUE(in) << path;
    for (std::size_t row = topDown.size(); row > 0; row -= rowBytes)
        picture.pixels.insert(picture.pixels.end(), topDown.begin() + (row - rowBytes), topDown.begin() + row);
    return picture;
}

// ---------------------------------------------------------------------------
// Files from ImageMagick, Pillow and ffmpeg (tests/fixtures/bmp/make_fixtures.py)
// decode to exactly what the writer's own decoder reads back.

class EncoderFixtureTest : public PictureFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EncoderFixtureTest, DecodesLikeItsWritersOwnDecoder)
{
    const std::string stem = std::string(TEST_SOURCE_DIR) + "/fixtures/bmp/" + GetParam();
    const Decoded expected = ReadPpmBottomUp(stem + ".ppm");
    RgbImage* image = LoadBitmapFile((stem + ".bmp").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_EQ(image->width, expected.width);
    EXPECT_EQ(image->height, expected.height);
    const Bytes pixels(image->pixels, image->pixels + expected.pixels.size());
    ReleaseRgbImage(image);
    EXPECT_TRUE(pixels == expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Bmp, EncoderFixtureTest,
                         ::testing::Values("magick_1bit", "magick_4bit", "magick_8bit", "magick_rle8",
                                           "magick_24bit", "magick_32bit", "magick_core_1bit", "magick_core_4bit",
                                           "magick_core_8bit", "magick_core_24bit", "pillow_1bit",
                                           "pillow_8bit_grey", "pillow_8bit_short_palette", "pillow_24bit",
                                           "pillow_32bit", "ffmpeg_16bit_555", "ffmpeg_16bit_565_bitfields",
                                           "ffmpeg_16bit_444_bitfields", "ffmpeg_32bit", "ffmpeg_8bit",
                                           "handmade_rle4", "handmade_rle8", "handmade_top_down_24bit",
                                           "handmade_top_down_8bit"));

// A hand-made file has a colour table that ends past the file. The decoder
// refuses it from memory, where the bytes end with the file and
// AddressSanitizer sees a read past them, and from disk, where its first bytes
// lie in a larger buffer that holds nothing of the file after them.
TEST_F(PictureFileTest, ColourTablePastTheFileIsRefused)
{
    const std::string path = std::string(TEST_SOURCE_DIR) + "/fixtures/bmp/handmade_table_past_the_file.bmp";
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 62u);
    EXPECT_EQ(Decode(file).result, BitmapResult::ConversionError);
    EXPECT_EQ(LoadBitmapFile(path.c_str()), nullptr);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Error: Image file conversion error."});
}

// Returns the pixels Rgb24Picture(width, height) holds, bottom row first.
Bytes Rgb24PicturePixels(std::int32_t width, std::int32_t height, bool topDown)
{
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    Bytes pixels;
    for (std::int32_t row = 0; row < height; ++row) {
        const std::size_t fileRow = static_cast<std::size_t>(topDown ? height - 1 - row : row);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            for (std::size_t channel : {2, 1, 0})
                pixels.push_back(static_cast<unsigned char>((fileRow * stride + x * 3 + channel) * 7));
    }
    return pixels;
}

// This picture of 1000 x 600 is in runs of one pixel each, every index of a
// 256-colour table: 1.2 MB of codes.
struct RlePicture {
    Bytes file;
    Bytes pixels;
};

RlePicture Rle8OfSinglePixelRuns()
{
    constexpr int width = 1000, height = 600;
    Bytes table, codes;
    for (unsigned index = 0; index < 256; ++index)
        for (unsigned blueGreenRed : {index, 255 - index, index * 7 % 256, 0u})
            table.push_back(static_cast<unsigned char>(blueGreenRed));
    RlePicture picture;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned index = static_cast<unsigned>(x * 7 + y * 13) % 256;
            const unsigned char* entry = &table[index * 4];
            codes.insert(codes.end(), {1, static_cast<unsigned char>(index)});
            picture.pixels.insert(picture.pixels.end(), {entry[2], entry[1], entry[0]});
        }
        codes.insert(codes.end(), {0, 0});
    }
    codes.insert(codes.end(), {0, 1});
    picture.file = InfoBitmap(width, height, 8, 1, 256, table, codes);
    return picture;
}

TEST_F(ViewerTest, FileOfManyPiecesReadsWhole)
{
    // Each is well over a mebibyte, so that its rows or codes come from the
    // file in several pieces.
    const Bytes padded = Rgb24Picture(1023, 500);
    Bytes indexedData(2000 * 700), indexedPixels;
    for (std::size_t pixel = 0; pixel < indexedData.size(); ++pixel) {
        indexedData[pixel] = pixel % 3 == 0;
        indexedPixels.insert(indexedPixels.end(), 3, pixel % 3 == 0 ? 255 : 0);
    }
    const RlePicture rle = Rle8OfSinglePixelRuns();
    struct Case {
        const char* name;
        Bytes file;
        Bytes pixels;
    };
    const Case cases[] = {
        {"24 bits, rows padded", padded, Rgb24PicturePixels(1023, 500, false)},
        {"24 bits, top-down", With32(padded, heightField, static_cast<std::uint32_t>(-500)),
         Rgb24PicturePixels(1023, 500, true)},
        {"24 bits, the last row without its padding", CutTo(padded, padded.size() - 3),
         Rgb24PicturePixels(1023, 500, false)},
        {"8 bits", InfoBitmap(2000, 700, 8, 0, 2, blackAndWhite, indexedData), indexedPixels},
        {"RLE8, codes read whole", rle.file, rle.pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("big.bmp", c.file);
        RgbImage* image = nullptr;
        const BitmapResult result = ReadBitmapFile("big.bmp", maxSide, &image);
        const Decoded fromFile = Taken(result, image);
        ASSERT_EQ(fromFile.result, BitmapResult::Decoded);
        EXPECT_TRUE(fromFile.pixels == c.pixels);
        EXPECT_TRUE(Decode(c.file).pixels == c.pixels);
    }
}

// ---------------------------------------------------------------------------
// These cases show layouts the fixtures cannot show on their own.

TEST(DecodeBitmap, RepacksRowsAsRgbWithoutPadding)
{
    const Decoded decoded = Decode(Rgb24());
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
}

TEST(DecodeBitmap, LastRowMayGoWithoutItsPadding)
{
    const Bytes full = Rgb24();
    const Decoded decoded = Decode(CutTo(full, full.size() - 3));
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    EXPECT_EQ(decoded.pixels, Decode(full).pixels);
}

TEST(DecodeBitmap, ScalesMaskedFieldsOfAnyWidthTo8Bits)
{
    struct Case {
        const char* name;
        unsigned bitCount;
        std::uint32_t masks[3];
        std::uint32_t pixel;
        Bytes rgb;
    };
    const Case cases[] = {
        // In fields 1, 3 and 4 bits wide all ones is 255, and the bits repeat
        // below.
        {"narrow", 16, {0x8000, 0x7000, 0x0F00}, 0xDA00, {255, 0xB6, 0xAA}},
        // A field 10 bits wide gives its top 8 bits.
        {"wide", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF80001, {255, 128, 0}},
        {"empty mask", 32, {0, 0xFF00, 0xFF}, 0x123456, {0, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes masks, data;
        for (std::uint32_t mask : c.masks) Put32(masks, mask);
        Put32(data, c.pixel);
        const Decoded decoded = Decode(InfoBitmap(1, 1, c.bitCount, 3, 0, masks, data));
        ASSERT_EQ(decoded.result, BitmapResult::Decoded);
        EXPECT_EQ(decoded.pixels, c.rgb);
    }
}

TEST(DecodeBitmap, RleCodesLeaveWhatTheySkipBlack)
{
    struct Case {
        const char* name;
        Bytes codes;
        // The picture is 4 x 2, bottom row first, 0 black and 1 white.
        Bytes rgb;
    };
    const Case cases[] = {
        {"end of bitmap after the bottom row", {4, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"end of line, absolute run", {2, 1, 0, 0, 0, 3, 1, 1, 1, 0, 0, 1}, {1, 1, 0, 0, 1, 1, 1, 0}},
        {"delta right and up", {1, 1, 0, 2, 2, 1, 1, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 0, 1}},
        // Runs over the row's end are cut there, not wrapped into the next row.
        {"run past the row's end", {6, 1, 0, 0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"absolute run past the row's end", {0, 5, 1, 1, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(Rle8(c.codes));
        ASSERT_EQ(decoded.result, BitmapResult::Decoded);
        Bytes expected;
        for (unsigned char white : c.rgb) expected.insert(expected.end(), 3, white ? 255 : 0);
        EXPECT_EQ(decoded.pixels, expected);
    }
}

TEST(DecodeBitmap, Rle4AbsoluteRunsOfOddLengthKeepTheRowInStep)
{
    // The codes make 10 x 1: one white, an absolute run of five (three bytes
    // and a pad byte), one of three (two bytes, no pad), then a black pixel.
    const Bytes codes = {1, 0x10, 0, 5, 0x01, 0x01, 0x00, 0xEE, 0, 3, 0x11, 0x10, 1, 0x00, 0, 1};
    const Decoded decoded = Decode(InfoBitmap(10, 1, 4, 2, 2, blackAndWhite, codes));
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    Bytes expected;
    for (unsigned char white : {1, 0, 1, 0, 1, 0, 1, 1, 1, 0}) expected.insert(expected.end(), 3, white ? 255 : 0);
    EXPECT_EQ(decoded.pixels, expected);
}

TEST(DecodeBitmap, ReadsAFileWithoutFileHeaderFromItsFirstByte)
{
    // The pixels follow the colour table.
    Bytes file = InfoHeader(4, 2, 8, 0, 2, 8);
    file.insert(file.end(), blackAndWhite.begin(), blackAndWhite.end());
    const Bytes data = {1, 1, 0, 0, 0, 1, 0, 0};
    file.insert(file.end(), data.begin(), data.end());
    const Decoded decoded = Decode(file);
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    EXPECT_EQ(decoded.pixels, (Bytes{255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0,  //
                                     0,   0,   0,   255, 255, 255, 0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Hostile files and file kinds each give their box, or decode like their
// well-formed twin, and nothing hangs or crashes.

constexpr const char* unknownFormat = "Unknown DIB file format.";
constexpr const char* conversionError = "Image file conversion error.";
constexpr const char* hostilePath = "hostile.bmp";
const std::string failedToOpen = std::string("Failed to open DIB file ") + hostilePath + ".\n";

enum class Kind {
    // A regular file holds `file`.
    Contents,
    // A FIFO has no writer.
    Fifo,
    Folder,
    // A device is a link to /dev/zero.
    Device,
    // `file` has no read permission.
    Unreadable,
    // `file` is cut to nothing as soon as the loader opens it.
    TruncatedWhenOpened,
};

struct HostileCase {
    std::string name;
    Bytes file;
    // An empty box means no box, and the picture is that of `twin`.
    std::string box;
    Bytes twin = {};
    Kind kind = Kind::Contents;
};

std::vector<HostileCase> HostileCases(std::int32_t maxTextureSide)
{
    const Bytes rgb24 = Rgb24();
    const std::size_t rgb24End = rgb24.size();
    const Bytes rle8 = Rle8({4, 1, 0, 0, 4, 1, 0, 1});
    Bytes masks, masksWithGap, masksPastThePixel;
    for (std::uint32_t mask : {0x7C00u, 0x03E0u, 0x001Fu}) Put32(masks, mask);
    for (std::uint32_t mask : {0x7C00u, 0x03E0u, 0x001Bu}) Put32(masksWithGap, mask);
    for (std::uint32_t mask : {0x7C0000u, 0x03E0u, 0x001Fu}) Put32(masksPastThePixel, mask);
    const Bytes masked16 = InfoBitmap(2, 1, 16, 3, 0, masks, {0x1F, 0x7C, 0xE0, 0x03});
    return {
        // These cases differ in what the file is.
        {"FIFO", {}, failedToOpen, {}, Kind::Fifo},
        {"folder", {}, failedToOpen, {}, Kind::Folder},
        {"character device", {}, failedToOpen, {}, Kind::Device},
        {"empty file", {}, failedToOpen},
        {"file without read permission", rgb24, failedToOpen, {}, Kind::Unreadable},
        {"file cut to nothing while it loads",
         Rgb24Picture(2048, 2048),
         failedToOpen,
         {},
         Kind::TruncatedWhenOpened},

        // These cases differ in their headers.
        {"108-byte header", With32(rgb24, headerSizeField, 108), unknownFormat},
        {"124-byte header", With32(rgb24, headerSizeField, 124), unknownFormat},
        {"64-byte header", With32(rgb24, headerSizeField, 64), unknownFormat},
        {"header size 0", With32(rgb24, headerSizeField, 0), unknownFormat},
        {"not a bitmap at all", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, unknownFormat},
        {"JPEG compression", With32(rgb24, compressionField, 4), conversionError},
        {"PNG compression", With32(rgb24, compressionField, 5), conversionError},
        {"RLE8 at 24 bits", With32(rgb24, compressionField, 1), conversionError},
        {"RLE4 at 8 bits", With32(Indexed8(), compressionField, 2), conversionError},
        {"bit-fields at 24 bits", With32(rgb24, compressionField, 3), conversionError},
        {"2 bits per pixel", With16(rgb24, bitCountField, 2), conversionError},
        {"0 bits per pixel", With16(rgb24, bitCountField, 0), conversionError},
        {"48 bits per pixel", With16(rgb24, bitCountField, 48), conversionError},
        {"no planes", With16(rgb24, planesField, 0), conversionError},
        {"two planes", With16(rgb24, planesField, 2), conversionError},
        {"width 0", With32(rgb24, widthField, 0), conversionError},
        {"negative width", With32(rgb24, widthField, static_cast<std::uint32_t>(-3)), conversionError},
        {"height 0", With32(rgb24, heightField, 0), conversionError},
        {"most negative height", With32(rgb24, heightField, 0x80000000u), conversionError},

        // These cases differ in their sizes: the context's texture
        // limit, the pixel limit, and pictures larger than the file
        // that claims them.
        {"width at the texture limit", Rgb24Picture(maxTextureSide, 1), "", Rgb24Picture(maxTextureSide, 1)},
        {"width past the texture limit", Rgb24Picture(maxTextureSide + 1, 1), conversionError},
        {"height past the texture limit", Rgb24Picture(1, maxTextureSide + 1), conversionError},
        {"top-down height past the texture limit",
         With32(rgb24, heightField, static_cast<std::uint32_t>(-(maxTextureSide + 1))), conversionError},
        {"RLE8 one pixel row past the pixel limit, in a few bytes",
         InfoBitmap(maxTextureSide, static_cast<std::int32_t>(maxBitmapPixels / maxTextureSide + 1), 8, 1, 2,
                    blackAndWhite, {0, 1}),
         conversionError},
        {"RLE8 of 16384 x 16384 in a few bytes", InfoBitmap(16384, 16384, 8, 1, 2, blackAndWhite, {0, 1}),
         conversionError},
        {"24 bits of 16384 x 16384 in 78 bytes", With32(With32(rgb24, widthField, 16384), heightField, 16384),
         conversionError},
        {"24 bits of 8192 x 8192 in 78 bytes", With32(With32(rgb24, widthField, 8192), heightField, 8192),
         conversionError},
        {"pixel data cut short", CutTo(rgb24, rgb24End - 4), conversionError},
        {"file ends inside the bitmap header", CutTo(rgb24, 30), conversionError},
        {"file ends inside the file header", CutTo(rgb24, 12), conversionError},
        {"file ends inside the colour table", CutTo(Indexed8(), tableStart + 6), conversionError},

        // These cases differ in their data offsets: nowhere, or inside
        // the headers, means right after the colour table.
        {"data offset past the end", With32(rgb24, dataOffsetField, 4096), conversionError},
        {"data offset at the end", With32(rgb24, dataOffsetField, static_cast<std::uint32_t>(rgb24End)),
         conversionError},
        {"data offset 0", With32(rgb24, dataOffsetField, 0), "", rgb24},
        {"data offset 0 before a colour table", With32(Indexed8(), dataOffsetField, 0), "", Indexed8()},
        {"data offset inside the file header", With32(Indexed8(), dataOffsetField, 6), "", Indexed8()},
        {"data offset inside the bitmap header", With32(Indexed8(), dataOffsetField, 30), "", Indexed8()},
        {"data offset inside the bit-field masks", With32(masked16, dataOffsetField, 60), "", masked16},

        // These cases differ in their pixels.
        {"palette index past a short table", Indexed8({0, 1, 0, 1, 1, 0, 7, 0}), conversionError},
        {"1-bit index past a one-colour table", InfoBitmap(8, 1, 1, 0, 1, {0, 0, 0, 0}, {0x01, 0, 0, 0}),
         conversionError},
        {"bit-field masks missing", InfoBitmap(1, 1, 16, 3, 0, {}, {}), conversionError},
        {"bit-field mask with a gap", InfoBitmap(1, 1, 16, 3, 0, masksWithGap, {0, 0, 0, 0}), conversionError},
        {"bit-field mask past the pixel", InfoBitmap(1, 1, 16, 3, 0, masksPastThePixel, {0, 0, 0, 0}),
         conversionError},

        // These cases differ in their RLE endings: data may stop once
        // every row is complete, but runs past the picture and codes
        // past the file's end are refused.
        {"RLE8 ending at the file's end after its last row", Rle8({4, 1, 0, 0, 4, 1}), "", rle8},
        {"RLE8 ending with an end of line after its last row", Rle8({4, 1, 0, 0, 4, 1, 0, 0}), "", rle8},
        {"RLE8 ending at an end of line inside its last row", Rle8({4, 1, 0, 0, 2, 1, 0, 0}), "",
         Rle8({4, 1, 0, 0, 2, 1, 0, 1})},
        {"RLE8 end of line past the last row", Rle8({4, 1, 0, 0, 4, 1, 0, 0, 0, 0, 0, 1}), "", rle8},
        {"RLE4 ending at the file's end after its last row", InfoBitmap(4, 1, 4, 2, 2, blackAndWhite, {4, 0x11}),
         "", InfoBitmap(4, 1, 4, 2, 2, blackAndWhite, {4, 0x11, 0, 1})},
        {"RLE8 ending inside its last row", Rle8({4, 1, 0, 0, 2, 1}), conversionError},
        {"RLE8 ending before its last row", Rle8({4, 1, 0, 0}), conversionError},
        {"RLE8 stored top-down", With32(Rle8({0, 1}), heightField, static_cast<std::uint32_t>(-2)),
         conversionError},
        {"RLE8 rows past the top", Rle8({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}), conversionError},
        {"RLE8 delta past the top", Rle8({0, 2, 0, 3, 0, 1}), conversionError},
        {"RLE8 absolute run past the file", Rle8({0, 4, 1, 1}), conversionError},
        {"RLE8 delta past the file", Rle8({0, 2, 1}), conversionError},
        {"RLE8 index past the table", Rle8({2, 9, 0, 1}), conversionError},
        {"RLE4 index past the table", InfoBitmap(4, 1, 4, 2, 2, blackAndWhite, {4, 0x12, 0, 1}), conversionError},
    };
}

void MakeHostileFile(const HostileCase& c)
{
    switch (c.kind) {
    case Kind::Fifo: ASSERT_EQ(mkfifo(hostilePath, 0644), 0); break;
    case Kind::Folder: fs::create_directory(hostilePath); break;
    case Kind::Device: fs::create_symlink("/dev/zero", hostilePath); break;
    case Kind::Unreadable:
        WriteFile(hostilePath, c.file);
        fs::permissions(hostilePath, fs::perms::none);
        break;
    case Kind::Contents:
    case Kind::TruncatedWhenOpened: WriteFile(hostilePath, c.file); break;
    }
}

// Loads the hostile file while a second thread cuts it to nothing as soon as
// it is opened. Should the load win the race and read the file whole (on a
// busy machine the second thread may not run before the load ends, many
// times over), the file is written again and the race run again, for up to
// half a minute.
RgbImage* LoadWhileTruncating(const Bytes& file)
{
    const Decoded whole = Decode(file);
    RgbImage* image = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        ReleaseRgbImage(image);
        WriteFile(hostilePath, file);
        const int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(inotify_add_watch(watch, hostilePath, IN_OPEN), 0);
        std::thread truncator([watch] {
            pollfd opened = {watch, POLLIN, 0};
            if (poll(&opened, 1, 10000) == 1) {
                EXPECT_EQ(truncate(hostilePath, 0), 0);
            }
        });
        image = LoadBitmapFile(hostilePath);
        truncator.join();
        close(watch);
        if (!image) break;
        // Anything but the whole picture is for the caller to fail.
        if (!std::equal(whole.pixels.begin(), whole.pixels.end(), image->pixels)) break;
    }
    return image;
}

// Returns LSAN_OPTIONS with its suppressions file copied into `folder`, since
// nobody may not be able to enter the checkout the file is in (root's home
// folder).
std::string LeakOptionsWithSuppressionsIn(const std::string& folder)
{
    const char* options = std::getenv("LSAN_OPTIONS");
    std::string text = options ? options : "";
    const std::string key = "suppressions=";
    const std::size_t keyAt = text.find(key);
    if (keyAt == std::string::npos) return text;
    const std::size_t from = keyAt + key.size();
    // The path stands in double quotes where the checkout's path has a space.
    const bool quoted = text.compare(from, 1, "\"") == 0;
    const std::size_t end = quoted ? text.find('"', from + 1) + 1 : text.find(':', from);
    const std::size_t length = end == std::string::npos ? std::string::npos : end - from;
    const std::string copy = folder + "/lsan.supp";
    fs::copy_file(quoted ? text.substr(from + 1, length - 2) : text.substr(from, length), copy);
    return text.replace(from, length, copy);
}

// Runs this test again as `nobody`, from a copy of the test program that
// user can reach, so that files without read permission mean something.
void RunAsNobody()
{
    std::string folder = (fs::temp_directory_path() / "kestravin-nobody-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string program = folder + "/unit_tests";
    // The copy is made from the file that /proc/self/exe names: under
    // qemu-user, reading /proc/self/exe itself fails for some programs.
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "cd / && LSAN_OPTIONS='" + LeakOptionsWithSuppressionsIn(folder) +
                                "' setpriv --reuid=65534 --regid=65534 --clear-groups " + TEST_EMULATOR + program +
                                " --gtest_filter=" + test->test_suite_name() + "." + test->name();
    const int status = std::system(command.c_str());
    fs::remove_all(folder);
    EXPECT_EQ(status, 0) << command;
}

TEST_F(PictureFileTest, HostileFilesAndFileKindsGiveTheirBox)
{
    if (geteuid() == 0) {
        RunAsNobody();
        return;
    }
    for (const HostileCase& c : HostileCases(GetInteger(GL_MAX_TEXTURE_SIZE))) {
        SCOPED_TRACE(c.name);
        const std::size_t shownBefore = headless::MessageBoxes().size();
        MakeHostileFile(c);
        RgbImage* image =
            c.kind == Kind::TruncatedWhenOpened ? LoadWhileTruncating(c.file) : LoadBitmapFile(hostilePath);
        const Decoded loaded = Taken(image ? BitmapResult::Decoded : BitmapResult::ConversionError, image);
        const std::vector<headless::MessageBoxRecord> shown(headless::MessageBoxes().begin() + shownBefore,
                                                            headless::MessageBoxes().end());
        if (c.box.empty()) {
            const Decoded twin = Decode(c.twin);
            ASSERT_EQ(twin.result, BitmapResult::Decoded);
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(loaded.width, twin.width);
            EXPECT_EQ(loaded.height, twin.height);
            EXPECT_TRUE(loaded.pixels == twin.pixels);
        } else {
            EXPECT_EQ(image, nullptr);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.box);
            EXPECT_EQ(shown[0].caption, "Error");
            EXPECT_EQ(shown[0].type, MB_OK);
            EXPECT_TRUE(shown[0].owned);
        }
        fs::remove_all(hostilePath);
    }
}

// With no picture loaded, standard error names each file and why it gave
// none, while the boxes keep their texts.
TEST_F(PictureFileTest, NoPictureLineSaysWhyEachFileGaveNone)
{
    if (geteuid() == 0) {
        RunAsNobody();
        return;
    }
    const std::string folder = fs::absolute("img").string();
    const auto openBox = [](const char* file) {
        return "Error: Failed to open DIB file img/" + std::string(file) + ".\n";
    };
    struct Made {
        // The file is in img/, made as the hostile file of its kind.
        const char* file;
        Kind kind;
        Bytes contents;
    };
    const Bytes notABitmap = {'G', 'I', 'F', '8', '9', 'a'};
    struct Case {
        const char* name;
        std::vector<Made> files;
        // This link points to itself: a file in img/, or img/ itself.
        const char* loopingLink;
        std::string reasons;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"one kind each",
         {{"img.bmp", Kind::Folder, {}},
          {"img4.bmp", Kind::Unreadable, notABitmap},
          {"mir.bmp", Kind::Fifo, {}},
          {"pir.bmp", Kind::Contents, notABitmap}},
         "img/img2.bmp",
         "img.bmp (a folder), img2.bmp (a loop of links), img6.bmp (missing), img4.bmp (no permission), "
         "mir.bmp (not a regular file), pir.bmp (refused)",
         {openBox("img.bmp"), openBox("img2.bmp"), openBox("img4.bmp"), openBox("mir.bmp"),
          "Error: Unknown DIB file format."}},
        {"an empty file and the others missing",
         {{"img.bmp", Kind::Contents, {}}},
         nullptr,
         "img.bmp (empty), img2.bmp (missing), img6.bmp (missing), img4.bmp (missing), mir.bmp (missing), "
         "pir.bmp (missing)",
         {openBox("img.bmp")}},
        {"the folder a loop of links",
         {},
         "img",
         "img.bmp (a loop of links), img2.bmp (a loop of links), img6.bmp (a loop of links), "
         "img4.bmp (a loop of links), mir.bmp (a loop of links), pir.bmp (a loop of links)",
         {openBox("img.bmp"), openBox("img2.bmp"), openBox("img6.bmp"), openBox("img4.bmp"), openBox("mir.bmp"),
          openBox("pir.bmp")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("img");
        const fs::path loop = c.loopingLink ? c.loopingLink : "";
        if (loop != "img") fs::create_directory("img");
        if (!loop.empty()) fs::create_symlink(loop.filename(), loop);
        for (const Made& made : c.files) {
            MakeHostileFile({"", made.contents, "", {}, made.kind});
            fs::rename(hostilePath, std::string("img/") + made.file);
        }
        const std::size_t shownBefore = ShownMessages().size();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadTextureSet());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "kestravin: no picture could be loaded from " + folder + ": " + c.reasons + "\n");
        const std::vector<std::string> shown = ShownMessages();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(shownBefore), shown.end()), c.boxes);
    }
    fs::remove_all("img");
}

// RLE codes that end at once make pictures of any size in a few bytes; their
// pixels are never touched. No picture within the texture limit has one pixel
// more than the limit, so the limit itself is read with sides of any length.
TEST_F(PictureFileTest, PixelLimitLetsThroughExactlyItsCount)
{
    struct Case {
        const char* name;
        std::int64_t width, height;
        BitmapResult result;
    };
    const Case cases[] = {
        {"a row at the limit", maxBitmapPixels, 1, BitmapResult::Decoded},
        {"a column at the limit", 1, maxBitmapPixels, BitmapResult::Decoded},
        {"a row one pixel past it", maxBitmapPixels + 1, 1, BitmapResult::ConversionError},
        {"a column one pixel past it", 1, maxBitmapPixels + 1, BitmapResult::ConversionError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto width = static_cast<std::int32_t>(c.width), height = static_cast<std::int32_t>(c.height);
        WriteFile("limit.bmp", InfoBitmap(width, height, 8, 1, 2, blackAndWhite, {0, 1}));
        RgbImage* image = nullptr;
        EXPECT_EQ(ReadBitmapFile("limit.bmp", INT32_MAX, &image), c.result);
        if (!image) continue;
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        ReleaseRgbImage(image);
    }

    // The largest picture the viewer takes: 6235 x 14351 is the limit exactly.
    ASSERT_GE(GetInteger(GL_MAX_TEXTURE_SIZE), 14351);
    WriteFile("largest.bmp", InfoBitmap(6235, 14351, 8, 1, 2, blackAndWhite, {0, 1}));
    RgbImage* largest = LoadBitmapFile("largest.bmp");
    EXPECT_NE(largest, nullptr);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{});
    ReleaseRgbImage(largest);
}

#if !defined(__SANITIZE_ADDRESS__)
// Returns the process's address space; its limits and AddressSanitizer's shadow
// memory do not mix.
std::size_t CurrentAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(PictureFileTest, OnlyAnAllocationThatFailsIsOutOfMemory)
{
    // 8192 x 8192 needs 192 MiB. RLE codes of nothing but ends of line make
    // such a picture in 16 KiB; codes that stop short, or 24-bit rows that
    // are not there, make none, and nothing may be allocated for them.
    WriteFile("huge.bmp", InfoBitmap(8192, 8192, 8, 1, 2, blackAndWhite, Bytes(8192 * 2, 0)));
    WriteFile("huge_rle_cut.bmp", InfoBitmap(8192, 8192, 8, 1, 2, blackAndWhite, {4, 1, 0, 0}));
    WriteFile("huge_24_cut.bmp", InfoBitmap(8192, 8192, 24, 0, 0, {}, Bytes(64, 1)));
    if (TEST_EMULATOR[0] != '\0') GTEST_SKIP() << "the address-space limit would bind the emulator itself";
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = CurrentAddressSpace() + (64u << 20);
    std::vector<RgbImage*> images;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    for (const char* path : {"huge.bmp", "huge_rle_cut.bmp", "huge_24_cut.bmp"})
        images.push_back(LoadBitmapFile(path));
    setrlimit(RLIMIT_AS, &previous);
    EXPECT_EQ(images, std::vector<RgbImage*>(3, nullptr));
    EXPECT_EQ(ShownMessages(),
              (std::vector<std::string>{"Error: Out of memory.", "Error: Image file conversion error.",
                                        "Error: Image file conversion error."}));
}
#endif

// ---------------------------------------------------------------------------
// These tests take files that are missing or cannot be read.

TEST_F(PictureFileTest, MissingFileOrNoPathGivesNothingSilently)
{
    fs::create_symlink("img/gone.bmp", "dangling.bmp");
    EXPECT_EQ(LoadBitmapFile(nullptr), nullptr);
    EXPECT_EQ(LoadBitmapFile("img/none.bmp"), nullptr);
    EXPECT_EQ(LoadBitmapFile("nofolder/none.bmp"), nullptr);
    EXPECT_EQ(LoadBitmapFile("dangling.bmp"), nullptr);
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(PictureFileTest, FileThatCannotBeReadIsReportedWithItsPath)
{
    // The path is long, so that the message cannot live in a small fixed
    // buffer.
    std::string longFolder = "img";
    for (int level = 0; level < 8; ++level) longFolder += "/" + std::string(200, 'a' + level);
    fs::create_directories(longFolder);
    const std::string longEmpty = longFolder + "/empty.bmp";
    WriteFile(longEmpty, {});
    EXPECT_EQ(LoadBitmapFile(longEmpty.c_str()), nullptr);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Error: Failed to open DIB file " + longEmpty + ".\n"});
}

}  // namespace
