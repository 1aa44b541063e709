// libFuzzer target: any bytes through the BMP decoder, under AddressSanitizer
// and UndefinedBehaviorSanitizer. The last byte of a decoded picture is read,
// so a pixel buffer smaller than width * height * 3 is caught.
#include <cstddef>
#include <cstdint>

#include "scene/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RgbImage* image = nullptr;
    if (DecodeBitmap(data, size, &image) != BitmapResult::Decoded) return 0;
    if (image->width <= 0 || image->height <= 0) __builtin_trap();
    const std::size_t bytes = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3;
    volatile unsigned char last = image->pixels[bytes - 1];
    (void)last;
    ReleaseRgbImage(image);
    return 0;
}
