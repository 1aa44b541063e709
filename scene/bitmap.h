// Windows bitmap (BMP) files decoded into packed RGB pictures.
#pragma once

#include <cstddef>
#include <cstdint>

// A decoded picture: width * height pixels of red, green, blue, one byte
// each, rows packed without gaps, the bottom row first (GL's t = 0).
// Record and pixels come from malloc and are released separately.
struct RgbImage {
    std::int32_t width;
    std::int32_t height;
    unsigned char* pixels;
};

enum class BitmapResult {
    Decoded,
    UnknownFormat,   // bitmap header neither 12 nor 40 bytes
    ConversionError, // anything the conversion cannot turn into 24 bits
    OutOfMemory,
};

// Decodes a whole BMP file held in memory: a 12- or 40-byte bitmap header
// after the "BM" file header (or at the first byte without one); 1, 4 and 8
// bits with their colour table, RLE8 and RLE4; 16 and 32 bits, with or
// without bit-field masks; 24 bits; rows stored either way up. Sides are at
// most 16384 pixels, and nothing is read past `size`. On success *image is a
// new picture for the caller to release; otherwise it is left untouched.
BitmapResult DecodeBitmap(const unsigned char* data, std::size_t size, RgbImage** image);

// Reads a BMP file: none (nullptr) without a word when the file cannot be
// opened; none after a message box owned by the focused window when it exists
// but cannot be read or decoded.
RgbImage* LoadBitmapFile(const char* path);

// Frees the pixel buffer, then the record.
void ReleaseRgbImage(RgbImage* image);
