// BMP decoding: files written by other encoders, hand-made hostile files and
// the messages the user sees for files that cannot be read.
#include "scene/bitmap.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;

// Offsets of the fields the hostile files change.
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

// Black and white, as 4-byte entries.
const Bytes blackAndWhite = {0, 0, 0, 0, 255, 255, 255, 0};

// 3 x 2 at 24 bits: rows of 9 bytes padded to 12, bottom row first.
const Bytes rgb24Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
Bytes Rgb24() { return InfoBitmap(3, 2, 24, 0, 0, {}, rgb24Data); }

// 4 x 2 at 8 bits with a two-colour table.
Bytes Indexed8(const Bytes& data = {0, 1, 0, 1, 1, 0, 1, 0}) { return InfoBitmap(4, 2, 8, 0, 2, blackAndWhite, data); }

Bytes Rle8(const Bytes& codes, std::int32_t width = 4) { return InfoBitmap(width, 2, 8, 1, 2, blackAndWhite, codes); }

struct Decoded {
    BitmapResult result = BitmapResult::ConversionError;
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

// A binary PPM, its rows turned bottom-up like the decoded pictures.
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

class EncoderFixtureTest : public ViewerTest, public ::testing::WithParamInterface<const char*> {};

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

INSTANTIATE_TEST_SUITE_P(
    Bmp, EncoderFixtureTest,
    ::testing::Values("magick_1bit", "magick_4bit", "magick_8bit", "magick_rle8", "magick_24bit", "magick_32bit",
                      "magick_core_1bit", "magick_core_4bit", "magick_core_8bit", "magick_core_24bit",
                      "pillow_1bit", "pillow_8bit_grey", "pillow_8bit_short_palette", "pillow_24bit",
                      "pillow_32bit", "ffmpeg_16bit_555", "ffmpeg_16bit_565_bitfields",
                      "ffmpeg_16bit_444_bitfields", "ffmpeg_32bit", "ffmpeg_8bit", "handmade_rle4",
                      "handmade_rle8", "handmade_top_down_24bit", "handmade_top_down_8bit"));

// ---------------------------------------------------------------------------
// Layouts the fixtures cannot show on their own.

TEST(DecodeBitmap, RepacksRowsAsRgbWithoutPadding)
{
    const Decoded decoded = Decode(Rgb24());
    ASSERT_EQ(decoded.result, BitmapResult::Decoded);
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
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
        // 1, 3 and 4 bits wide: all ones is 255, the bits repeat below.
        {"narrow", 16, {0x8000, 0x7000, 0x0F00}, 0xDA00, {255, 0xB6, 0xAA}},
        // 10 bits wide: the top 8 bits.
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
        Bytes rgb;  // 4 x 2, bottom row first, 0 black and 1 white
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
                                     0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Hostile files: refused with one message box, nothing decoded, no crash.

constexpr const char* unknownFormat = "Unknown DIB file format.";
constexpr const char* conversionError = "Image file conversion error.";

struct HostileCase {
    const char* name;
    Bytes file;
    const char* message;
};

std::vector<HostileCase> HostileFiles()
{
    const Bytes rgb24 = Rgb24();
    const std::size_t rgb24End = rgb24.size();
    Bytes masksWithGap;
    for (std::uint32_t mask : {0x7C00u, 0x03E0u, 0x001Bu}) Put32(masksWithGap, mask);
    Bytes masksPastThePixel;
    for (std::uint32_t mask : {0x7C0000u, 0x03E0u, 0x001Fu}) Put32(masksPastThePixel, mask);
    return {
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
        {"width past the limit", With32(rgb24, widthField, 16385), conversionError},
        {"height past the limit", With32(rgb24, heightField, 16385), conversionError},
        {"top-down height past the limit", With32(rgb24, heightField, static_cast<std::uint32_t>(-16385)),
         conversionError},
        {"most negative height", With32(rgb24, heightField, 0x80000000u), conversionError},
        {"16384 x 16384 claimed by a tiny file", With32(With32(rgb24, widthField, 16384), heightField, 16384),
         conversionError},
        {"pixel data cut short", CutTo(rgb24, rgb24End - 4), conversionError},
        {"file ends inside the bitmap header", CutTo(rgb24, 30), conversionError},
        {"file ends inside the file header", CutTo(rgb24, 12), conversionError},
        {"file ends inside the colour table", CutTo(Indexed8(), tableStart + 6), conversionError},
        {"data offset past the end", With32(rgb24, dataOffsetField, 4096), conversionError},
        {"data offset at the end", With32(rgb24, dataOffsetField, static_cast<std::uint32_t>(rgb24End)),
         conversionError},
        {"palette index past a short table", Indexed8({0, 1, 0, 1, 1, 0, 7, 0}), conversionError},
        {"1-bit index past a one-colour table",
         InfoBitmap(8, 1, 1, 0, 1, {0, 0, 0, 0}, {0x01, 0, 0, 0}), conversionError},
        {"bit-field masks missing", InfoBitmap(1, 1, 16, 3, 0, {}, {}), conversionError},
        {"bit-field mask with a gap", InfoBitmap(1, 1, 16, 3, 0, masksWithGap, {0, 0, 0, 0}), conversionError},
        {"bit-field mask past the pixel", InfoBitmap(1, 1, 16, 3, 0, masksPastThePixel, {0, 0, 0, 0}),
         conversionError},
        {"RLE8 stored top-down", With32(Rle8({0, 1}), heightField, static_cast<std::uint32_t>(-2)),
         conversionError},
        {"RLE8 rows past the top", Rle8({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}), conversionError},
        {"RLE8 delta past the top", Rle8({0, 2, 0, 3, 0, 1}), conversionError},
        {"RLE8 without end of bitmap", Rle8({4, 1, 0, 0, 4, 1}), conversionError},
        {"RLE8 absolute run past the file", Rle8({0, 4, 1, 1}), conversionError},
        {"RLE8 delta past the file", Rle8({0, 2, 1}), conversionError},
        {"RLE8 index past the table", Rle8({2, 9, 0, 1}), conversionError},
        {"RLE4 index past the table", InfoBitmap(4, 1, 4, 2, 2, blackAndWhite, {4, 0x12, 0, 1}), conversionError},
    };
}

TEST_F(ViewerTest, HostileFilesAreRefusedWithTheirMessage)
{
    for (const HostileCase& c : HostileFiles()) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        WriteFile("hostile.bmp", c.file);
        EXPECT_EQ(LoadBitmapFile("hostile.bmp"), nullptr);
        ASSERT_EQ(headless::MessageBoxes().size(), 1u);
        const headless::MessageBoxRecord& box = headless::MessageBoxes()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.type, MB_OK);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Address-space limits and AddressSanitizer's shadow memory do not mix.
std::size_t CurrentAddressSpace()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(ViewerTest, PictureLargerThanTheMemoryLeftIsOutOfMemory)
{
    // RLE data may claim the largest picture from a few bytes; with less than
    // its 768 MiB of address space left the allocation fails.
    WriteFile("huge.bmp", InfoBitmap(16384, 16384, 8, 1, 2, blackAndWhite, {0, 1}));
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = CurrentAddressSpace() + (256u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    RgbImage* image = LoadBitmapFile("huge.bmp");
    setrlimit(RLIMIT_AS, &previous);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Error: Out of memory."});
}
#endif

// ---------------------------------------------------------------------------
// Files that are missing or cannot be read.

TEST_F(ViewerTest, MissingFileOrNoPathGivesNothingSilently)
{
    EXPECT_EQ(LoadBitmapFile(nullptr), nullptr);
    EXPECT_EQ(LoadBitmapFile("img/none.bmp"), nullptr);
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(ViewerTest, FileThatCannotBeMappedIsReportedWithItsPath)
{
    // A long path, so that the message cannot live in a small fixed buffer.
    std::string longFolder = "img";
    for (int level = 0; level < 8; ++level) longFolder += "/" + std::string(200, 'a' + level);
    fs::create_directories(longFolder);
    const std::string longEmpty = longFolder + "/empty.bmp";
    WriteFile(longEmpty, {});
    WriteFile("img/empty.bmp", {});
    fs::create_directory("img/folder.bmp");
    for (const std::string& path : {std::string("img/empty.bmp"), std::string("img/folder.bmp"), longEmpty}) {
        SCOPED_TRACE(path.substr(0, 40));
        headless::Reset();
        EXPECT_EQ(LoadBitmapFile(path.c_str()), nullptr);
        EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Error: Failed to open DIB file " + path + ".\n"});
    }
}

TEST_F(ViewerTest, MessageIsOwnedByTheFocusedWindow)
{
    CreateWindowedViewer();
    WriteFile("bad.bmp", With32(Rgb24(), headerSizeField, 108));
    const std::size_t shownBefore = headless::MessageBoxes().size();
    EXPECT_EQ(LoadBitmapFile("bad.bmp"), nullptr);
    ASSERT_EQ(headless::MessageBoxes().size(), shownBefore + 1);
    EXPECT_TRUE(headless::MessageBoxes().back().owned);
}

}  // namespace
