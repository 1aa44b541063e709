// This header decodes Windows bitmap (BMP) files into packed RGB pictures.
// Refusals come back as values; showing them is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>

// A decoded picture holds width * height pixels of red, green, blue, one byte
// each, rows packed without gaps, the bottom row first (GL's t = 0). Record
// and pixels come from malloc and are released separately.
struct RgbImage {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels;
};

enum class BitmapResult {
    Decoded,
    // Nothing is at the path.
    FileMissing,
    // The file is there, but not a regular file that can be read whole.
    FileUnreadable,
    // The bitmap header is neither 12 nor 40 bytes.
    UnknownFormat,
    // The conversion cannot turn the file into 24 bits.
    ConversionError,
    OutOfMemory,
};

// A fault says why a file gave no bytes to decode.
enum class FileFault {
    None,
    // Nothing is at the path, or a link points to nothing.
    Missing,
    Folder,
    // The file is a FIFO, a device or a socket.
    NotRegular,
    Empty,
    NoPermission,
    // The path has more links in a row than the system follows, as in a loop.
    LinkLoop,
    // A file stands where the path needs a folder.
    NotFolder,
    NameTooLong,
    // The file was shorter when read than its size said.
    CutShort,
    // The system's calls refused it in any other way.
    Other,
};

// A picture of more pixels than this is a decompression bomb, whatever the
// file's size.
constexpr std::int64_t maxBitmapPixels = 89478485;

// Decodes, at any time and on any bytes, a whole BMP file held in memory: a
// 12- or 40-byte bitmap header after the "BM" file header (or at the first
// byte without one); 1, 4 and 8 bits with their colour table, RLE8 and RLE4;
// 16 and 32 bits, with or without bit-field masks; 24 bits; rows stored
// either way up. Pictures with a side above `maxSide` or more than
// maxBitmapPixels pixels are refused, and nothing is allocated for a picture
// the file cannot hold. Nothing is read past `size`. On success *image is a
// new picture for the caller to release; otherwise it is left untouched.
BitmapResult DecodeBitmap(const unsigned char* data, std::size_t size, std::int32_t maxSide, RgbImage** image);

// Reads, at any time, the file at `path` (UTF-8) with read calls, never
// blocking on FIFOs or devices, and decodes it as above. A file that ends
// before the bytes its size promised, because it was cut short while it was
// read, is unreadable. For FileMissing and FileUnreadable, *fault (when
// given) says why; otherwise it is None.
BitmapResult ReadBitmapFile(const char* path, std::int32_t maxSide, RgbImage** image, FileFault* fault = nullptr);

// Called once the picture's texture is uploaded; frees the pixel buffer, then
// the record, and does nothing for null.
void ReleaseRgbImage(RgbImage* image);
