// Windows bitmap (BMP) files decoded into packed RGB pictures. Refusals come
// back as values; showing them is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>

struct RgbImage {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels;
};
// A decoded picture: width * height pixels of red, green, blue, one byte
// each, rows packed without gaps, the bottom row first (GL's t = 0).
// Record and pixels come from malloc and are released separately.

enum class BitmapResult {
    Decoded,
    FileMissing,      // nothing at the path
    FileUnreadable,   // there, but not a regular file that can be read whole
    UnknownFormat,    // bitmap header neither 12 nor 40 bytes
    ConversionError,  // anything the conversion cannot turn into 24 bits
    OutOfMemory,
};

enum class FileFault {
    None,
    Missing,  // nothing at the path, or a link to nothing
    Folder,
    NotRegular,  // a FIFO, a device, a socket
    Empty,
    NoPermission,
    LinkLoop,   // more links in a row than the system follows, as in a loop
    NotFolder,  // a file where the path needs a folder
    NameTooLong,
    CutShort,  // shorter when read than its size said
    Other,     // any other refusal of the system's calls
};
// Why a file gave no bytes to decode.

constexpr std::int64_t maxBitmapPixels = 89478485;
// More pixels than this are a decompression bomb, whatever the file's size.

BitmapResult DecodeBitmap(const unsigned char* data, std::size_t size, std::int32_t maxSide, RgbImage** image);
// Any time, on any bytes: decodes a whole BMP file held in memory, a 12- or
// 40-byte bitmap header after the "BM" file header (or at the first byte
// without one); 1, 4 and 8 bits with their colour table, RLE8 and RLE4; 16
// and 32 bits, with or without bit-field masks; 24 bits; rows stored either
// way up. Pictures with a side above `maxSide` or more than maxBitmapPixels
// pixels are refused, and nothing is allocated for a picture the file
// cannot hold. Nothing is read past `size`. On success *image is a new
// picture for the caller to release; otherwise it is left untouched.

BitmapResult ReadBitmapFile(const char* path, std::int32_t maxSide, RgbImage** image, FileFault* fault = nullptr);
// Any time: reads the file at `path` (UTF-8) with read calls, never blocking on
// FIFOs or devices, and decodes it as above. A file that ends before the
// bytes its size promised, because it was cut short while it was read, is
// unreadable. For FileMissing and FileUnreadable, *fault (when given) says
// why; otherwise it is None.

void ReleaseRgbImage(RgbImage* image);
// Once its texture is uploaded: frees the pixel buffer, then the record;
// nothing for null.
