// These tests check that the committed textures in img/ are what make_textures
// writes now, uploadable as single-level textures, and each of its own colour
// so that a pixel probe can tell them apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct TextureFile {
    const char* name;
    // The mean colour is the one the generator documents.
    double r, g, b;
};

// The order matters: the colour test appends one mean per entry in this order, so means[i] belongs
// to textureFiles[i] when two pictures are reported as alike.
const TextureFile textureFiles[] = {
    {"img.bmp", 69, 123, 38},   {"img2.bmp", 109, 118, 141}, {"img6.bmp", 142, 61, 36},
    {"img4.bmp", 42, 130, 142}, {"mir.bmp", 135, 75, 155},   {"pir.bmp", 199, 167, 107},
};

// Starting from TEST_SOURCE_DIR makes the path independent of the directory the tests are run
// from.
std::filesystem::path CommittedPath(const char* name)
{
    return std::filesystem::path(TEST_SOURCE_DIR) / ".." / "img" / name;
}

// A file that cannot be opened gives an empty vector and no error, so a caller has to check the
// size before it indexes.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the value from the highest byte down, so the bytes 00 04 00 00 give 0x400, or 1024. The
// caller guarantees that at + count stays within the bytes, and count is at most 4, as more would
// shift the first ones out.
std::uint32_t Little(const std::vector<unsigned char>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// n & (n - 1) clears the lowest set bit, which leaves nothing only when there was just one: 64 &
// 63 is 0, while 96 & 95 is 64. Zero would pass that test too, hence the separate check.
bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

struct Mean {
    double r, g, b;
};

double Distance(Mean a, Mean b)
{
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

TEST(Textures, CommittedFilesAreWhatTheGeneratorWritesNow)
{
#ifndef MAKE_TEXTURES_PATH
    GTEST_SKIP() << "built without the tools";
#else
    char pattern[] = "/tmp/kestravin-textures-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and the
    // folder can be read from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::filesystem::path folder = pattern;
    std::string command =
        TEST_EMULATOR + std::string("'") + MAKE_TEXTURES_PATH + "' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const TextureFile& file : textureFiles) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole pictures, and going on
        // after a failure lets one run name each stale file and still remove the folder.
        EXPECT_TRUE(ReadBytes(folder / file.name) == ReadBytes(CommittedPath(file.name)))
            << "img/" << file.name << " is stale: run make_textures from the repository root and commit img/";
    }
    std::filesystem::remove_all(folder);
#endif
}

TEST(Textures, EachIsAPowerOfTwo24BitPictureOfItsOwnColour)
{
    std::vector<Mean> means;
    for (const TextureFile& file : textureFiles) {
        SCOPED_TRACE(file.name);
        std::vector<unsigned char> bytes = ReadBytes(CommittedPath(file.name));
        // 54 bytes are the 14-byte file header and the 40-byte info header, so the header reads
        // below stay in bounds.
        ASSERT_GE(bytes.size(), 54u);
        ASSERT_EQ(bytes[0], 'B');
        ASSERT_EQ(bytes[1], 'M');
        const std::uint32_t offset = Little(bytes, 10, 4), width = Little(bytes, 18, 4),
                            height = Little(bytes, 22, 4);
        EXPECT_EQ(Little(bytes, 14, 4), 40u) << "info header";
        EXPECT_EQ(Little(bytes, 28, 2), 24u) << "bits per pixel";
        EXPECT_EQ(Little(bytes, 30, 4), 0u) << "compression";
        ASSERT_TRUE(IsPowerOfTwo(width) && IsPowerOfTwo(height)) << width << "x" << height;
        // BMP rows are padded to a multiple of four bytes: a width of 2 needs 6 bytes and takes 8.
        const std::size_t rowBytes = (width * 3 + 3) / 4 * 4;
        // The exact size also bounds the pixel loop below, which indexes without checks; that is
        // why a mismatch ends the test here.
        ASSERT_EQ(bytes.size(), offset + rowBytes * height);

        Mean sum{0, 0, 0};
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const unsigned char* bgr = &bytes[offset + y * rowBytes + x * 3];
                sum.b += bgr[0];
                sum.g += bgr[1];
                sum.r += bgr[2];
            }
        }
        const double count = static_cast<double>(width) * height;
        Mean mean{sum.r / count, sum.g / count, sum.b / count};
        EXPECT_LT(Distance(mean, {file.r, file.g, file.b}), 2.0)
            << "mean (" << mean.r << ", " << mean.g << ", " << mean.b << ") is not the documented one";
        means.push_back(mean);
    }
    // Each pair is compared once. The closest documented means, img2.bmp and mir.bmp, differ by
    // 26, 43 and 14, a distance of about 52, which leaves room for the drift of 2 allowed to each.
    for (std::size_t i = 0; i < means.size(); ++i) {
        for (std::size_t j = i + 1; j < means.size(); ++j) {
            EXPECT_GT(Distance(means[i], means[j]), 40.0)
                << textureFiles[i].name << " and " << textureFiles[j].name << " look alike";
        }
    }
}

}  // namespace
