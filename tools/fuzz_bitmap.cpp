// This libFuzzer target sends any bytes through the BMP decoder, from memory
// and from a file holding them, under AddressSanitizer and
// UndefinedBehaviorSanitizer. Both ways must give the same result and the same
// picture, and the last byte of a decoded picture is read, so a pixel buffer
// smaller than width * height * 3 is caught.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "scene/bitmap.h"

namespace {

// The side is small enough that the largest pictures stay quick to decode.
constexpr std::int32_t maxSide = 4096;

std::size_t PictureBytes(const RgbImage& image)
{
    if (image.width <= 0 || image.height <= 0) __builtin_trap();
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
}

bool SamePicture(const RgbImage& one, const RgbImage& other)
{
    return one.width == other.width && one.height == other.height &&
           std::memcmp(one.pixels, other.pixels, PictureBytes(one)) == 0;
}

// Returns the input as a file of its own, named through /proc.
int FileHolding(const std::uint8_t* data, std::size_t size)
{
    static const int descriptor = memfd_create("fuzz_bitmap", MFD_CLOEXEC);
    if (descriptor < 0 || ftruncate(descriptor, 0) != 0 ||
        pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    return descriptor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RgbImage* fromMemory = nullptr;
    const BitmapResult memoryResult = DecodeBitmap(data, size, maxSide, &fromMemory);
    if (fromMemory) {
        volatile unsigned char last = fromMemory->pixels[PictureBytes(*fromMemory) - 1];
        (void)last;
    }

    const std::string path = "/proc/self/fd/" + std::to_string(FileHolding(data, size));
    RgbImage* fromFile = nullptr;
    const BitmapResult fileResult = ReadBitmapFile(path.c_str(), maxSide, &fromFile);
    // An empty file cannot be read; everything else decodes as from memory.
    const BitmapResult expected = size == 0 ? BitmapResult::FileUnreadable : memoryResult;
    if (fileResult != expected || (fromFile && !SamePicture(*fromFile, *fromMemory))) __builtin_trap();

    ReleaseRgbImage(fromMemory);
    ReleaseRgbImage(fromFile);
    return 0;
}
