/*
 * Isolates each viewer test and supplies the probes and BMP builders the tests share. Setup resets
 * the platform and viewer state, then moves the process into a new scratch directory; teardown
 * undoes this in an order that lets the viewer release its window first. The probes read what the
 * headless platform recorded or what the current GL context holds. The BMP builders append to a
 * byte vector, from 16-bit values up to a whole file, which can then be written to disk.
 */
#include "viewer_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace fs = std::filesystem;

const std::vector<std::string> allTextureFiles = {"img.bmp",  "img2.bmp", "img6.bmp",
                                                  "img4.bmp", "mir.bmp",  "pir.bmp"};

void ViewerTest::SetUp()
{
    headless::Reset();
    ResetViewerState();
    previousDirectory_ = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "kestravin-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::create_directory(fs::path(scratch_) / "img");
    fs::current_path(scratch_);
}

void ViewerTest::TearDown()
{
    // A test may have destroyed its window already, so this runs only if something is left. It
    // comes before the resets because destroying needs the handles and the platform state they
    // clear.
    if (renderContext || windowHandle) DestroyViewerWindow();
    headless::Reset();
    ResetViewerState();
    // The process leaves the scratch directory before it is deleted; otherwise its working
    // directory would no longer exist.
    fs::current_path(previousDirectory_);
    fs::remove_all(scratch_);
}

void ViewerTest::InstallTextures(const std::vector<std::string>& names)
{
    // Overwriting lets a test install the same names twice, as the creation failure test does in
    // its two passes; without it the second copy would throw.
    for (const auto& name : names)
        fs::copy_file(fs::path(TEST_SOURCE_DIR) / ".." / "img" / name, fs::path(scratch_) / "img" / name,
                      fs::copy_options::overwrite_existing);
}

void ViewerTest::InstallAllTextures() { InstallTextures(allTextureFiles); }

std::string ViewerTest::ScratchPath(const std::string& relative) const
{
    return (fs::path(scratch_) / relative).string();
}

void ViewerTest::CreateWindowedViewer()
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, false));
}

std::vector<std::string> ShownMessages()
{
    std::vector<std::string> shown;
    for (const auto& box : headless::MessageBoxes()) shown.push_back(box.caption + ": " + box.text);
    return shown;
}

int CallCount(const std::string& function)
{
    const auto calls = headless::CalledFunctions();
    return static_cast<int>(std::count(calls.begin(), calls.end(), function));
}

GLint GetInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

Rgb ColourAt(Pixel p)
{
    // The zeroed buffer gives black if the read fails, and the alpha byte is read but dropped.
    unsigned char rgba[4] = {};
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// Appends the low byte first and drops bits above 16: 2835, or 0x0B13, becomes 13 0B.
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

// The fields add up to 40 bytes, the size stated in the first one. Negative dimensions keep their
// two's complement bits, so a height of -2 is stored as 0xFFFFFFFE.
Bytes InfoHeader(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, std::size_t dataSize)
{
    Bytes header;
    Put32(header, 40);
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    Put16(header, 1);
    Put16(header, bitCount);
    Put32(header, compression);
    Put32(header, static_cast<std::uint32_t>(dataSize));
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, colorsUsed);
    Put32(header, 0);
    return header;
}

Bytes InfoBitmap(std::int32_t width, std::int32_t height, unsigned bitCount, std::uint32_t compression,
                 std::uint32_t colorsUsed, const Bytes& table, const Bytes& data)
{
    Bytes file = {'B', 'M'};
    // The total size comes first and the offset of the pixel data last. With an 8-byte table and
    // 16 bytes of data they are 78 and 62.
    Put32(file, static_cast<std::uint32_t>(tableStart + table.size() + data.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(tableStart + table.size()));
    const Bytes header = InfoHeader(width, height, bitCount, compression, colorsUsed, data.size());
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), table.begin(), table.end());
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes have left its
    // buffer before a caller opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
