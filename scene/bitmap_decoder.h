// This header holds what the BMP decoder (bitmap.cpp) and the file reading
// (bitmap_file.cpp) share: the decoder takes a file's bytes from a source,
// piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/bitmap.h"

// This many of a file's first bytes hold the largest headers, masks and
// colour table.
constexpr std::size_t bitmapHeadBytes = 4096;

// Files are read in pieces of this size: small enough to stay in the cache
// while their rows are converted, and so that a file cut short meanwhile
// shows as a short read, however the file system serves one long read.
constexpr std::size_t bitmapPieceBytes = 1 << 20;

// A source's `fetch` points *bytes at `count` bytes of the file from `offset`
// on, which stay valid until the next fetch; anything it returns but Decoded
// ends the decoding with that result.
struct BitmapSource {
    BitmapResult (*fetch)(void* holder, std::uint64_t offset, std::size_t count, const unsigned char** bytes);
    void* holder;
};

// Decodes as DecodeBitmap does, for a file of `fileSize` bytes whose first
// `headSize` (all of them, or at least bitmapHeadBytes) are at `head`; the
// pixels come from `source`.
BitmapResult DecodeBitmapFrom(const unsigned char* head, std::size_t headSize, std::size_t fileSize,
                              std::int32_t maxSide, const BitmapSource& source, RgbImage** image);
