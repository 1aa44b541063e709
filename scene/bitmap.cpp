// This file is the BMP decoder. It works over the bytes of a file however
// they are held: in memory here, read piece by piece in bitmap_file.cpp.
#include <cstdlib>

#include "scene/bitmap_decoder.h"

namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::uint32_t coreHeaderSize = 12;
constexpr std::uint32_t infoHeaderSize = 40;
constexpr std::size_t maskBytes = 12;

constexpr std::uint32_t compressionNone = 0;
constexpr std::uint32_t compressionRle8 = 1;
constexpr std::uint32_t compressionRle4 = 2;
constexpr std::uint32_t compressionBitFields = 3;

struct Rgb {
    unsigned char red, green, blue;
};

// A channel is one colour of a 16- or 32-bit pixel: its bits, and a table
// that widens or narrows the value they hold to 8 bits.
struct Channel {
    std::uint32_t mask;
    unsigned shift;
    // Fields wider than 8 bits drop this many low bits.
    unsigned dropBits;
    unsigned char scale[256];
};

struct Dib {
    std::int64_t width;
    // The height counts rows and is always positive.
    std::int64_t height;
    bool topDown;
    unsigned bitCount;
    std::uint32_t compression;
    Rgb palette[256];
    unsigned paletteSize;
    // The channels are red, green and blue.
    Channel channels[3];
    // The first pixel is at this offset in the file.
    std::uint64_t dataOffset;
    // This many bytes run from there to the end of the file.
    std::size_t dataSize;
};

std::uint32_t ReadU16(const unsigned char* bytes) { return bytes[0] | bytes[1] << 8; }

std::uint32_t ReadU32(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsIndexed(unsigned bitCount) { return bitCount <= 8; }

bool IsKnownBitCount(unsigned bitCount)
{
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

bool IsKnownCompression(unsigned bitCount, std::uint32_t compression)
{
    switch (compression) {
    case compressionNone: return true;
    case compressionRle8: return bitCount == 8;
    case compressionRle4: return bitCount == 4;
    case compressionBitFields: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

bool IsRle(std::uint32_t compression) { return compression == compressionRle8 || compression == compressionRle4; }

// Repeats a value of `width` bits from the top of a byte down, so that 0
// stays 0 and all ones become 255.
unsigned char WidenTo8Bits(unsigned value, unsigned width)
{
    unsigned widened = 0;
    for (int position = 8 - static_cast<int>(width); position > -static_cast<int>(width);
         position -= static_cast<int>(width))
        widened |= position >= 0 ? value << position : value >> -position;
    return static_cast<unsigned char>(widened);
}

// Sets up a channel from its mask; fails for masks with gaps or bits beyond
// the pixel.
bool SetUpChannel(std::uint32_t mask, unsigned bitCount, Channel& channel)
{
    channel = {};
    channel.mask = mask;
    if (mask == 0) return true;
    if (bitCount < 32 && mask >> bitCount != 0) return false;
    channel.shift = static_cast<unsigned>(__builtin_ctz(mask));
    const std::uint32_t field = mask >> channel.shift;
    const unsigned width = 32 - static_cast<unsigned>(__builtin_clz(field));
    if (field != 0xFFFFFFFFu >> (32 - width)) return false;
    channel.dropBits = width > 8 ? width - 8 : 0;
    const unsigned keptWidth = width - channel.dropBits;
    for (unsigned value = 0; value < 1u << keptWidth; ++value)
        channel.scale[value] = WidenTo8Bits(value, keptWidth);
    return true;
}

unsigned char ChannelValue(const Channel& channel, std::uint32_t pixel)
{
    return channel.scale[((pixel & channel.mask) >> channel.shift) >> channel.dropBits];
}

// Reads the masks; without masks in the file, 16 bits are 5-5-5 and 32 bits
// 8-8-8.
bool ReadMasks(const unsigned char* masks, Dib& dib)
{
    std::uint32_t red = 0x7C00, green = 0x03E0, blue = 0x001F;
    if (dib.bitCount == 32) red = 0xFF0000, green = 0xFF00, blue = 0xFF;
    if (masks) red = ReadU32(masks), green = ReadU32(masks + 4), blue = ReadU32(masks + 8);
    return SetUpChannel(red, dib.bitCount, dib.channels[0]) && SetUpChannel(green, dib.bitCount, dib.channels[1]) &&
           SetUpChannel(blue, dib.bitCount, dib.channels[2]);
}

void ReadPalette(const unsigned char* table, std::size_t entrySize, Dib& dib)
{
    for (unsigned index = 0; index < dib.paletteSize; ++index) {
        const unsigned char* entry = table + index * entrySize;
        dib.palette[index] = {entry[2], entry[1], entry[0]};
    }
}

// Reads the headers, the masks and the colour table from the file's first
// `size` bytes (all of them, or at least bitmapHeadBytes); fills `dib` when
// the file holds them all.
BitmapResult ParseHeaders(const unsigned char* file, std::size_t size, std::size_t fileSize, std::int32_t maxSide,
                          Dib& dib)
{
    // Without the file header the bitmap header starts the file and the pixels
    // follow the colour table.
    const bool hasFileHeader = size >= 2 && file[0] == 'B' && file[1] == 'M';
    const std::size_t headerStart = hasFileHeader ? fileHeaderSize : 0;
    if (size < headerStart + 4) return BitmapResult::ConversionError;
    const unsigned char* header = file + headerStart;
    const std::uint32_t headerSize = ReadU32(header);
    if (headerSize != coreHeaderSize && headerSize != infoHeaderSize) return BitmapResult::UnknownFormat;
    if (size - headerStart < headerSize) return BitmapResult::ConversionError;

    const bool core = headerSize == coreHeaderSize;
    std::int64_t height;
    std::uint32_t planes;
    std::uint64_t colorsUsed = 0;
    if (core) {
        dib.width = ReadU16(header + 4);
        height = ReadU16(header + 6);
        planes = ReadU16(header + 8);
        dib.bitCount = ReadU16(header + 10);
        dib.compression = compressionNone;
    } else {
        dib.width = static_cast<std::int32_t>(ReadU32(header + 4));
        height = static_cast<std::int32_t>(ReadU32(header + 8));
        planes = ReadU16(header + 12);
        dib.bitCount = ReadU16(header + 14);
        dib.compression = ReadU32(header + 16);
        colorsUsed = ReadU32(header + 32);
    }
    dib.topDown = height < 0;
    dib.height = dib.topDown ? -height : height;
    if (planes != 1 || !IsKnownBitCount(dib.bitCount) || !IsKnownCompression(dib.bitCount, dib.compression))
        return BitmapResult::ConversionError;
    // Compressed pictures are bottom-up by definition.
    if (dib.topDown && IsRle(dib.compression)) return BitmapResult::ConversionError;
    // Both sides fit 32 bits, so no size computed below overflows 64.
    if (dib.width <= 0 || dib.width > maxSide || dib.height == 0 || dib.height > maxSide ||
        dib.width * dib.height > maxBitmapPixels)
        return BitmapResult::ConversionError;

    std::uint64_t position = headerStart + headerSize;
    const unsigned char* masks = nullptr;
    if (dib.compression == compressionBitFields) {
        if (size - position < maskBytes) return BitmapResult::ConversionError;
        masks = file + position;
        position += maskBytes;
    }
    if (!IsIndexed(dib.bitCount) && !ReadMasks(masks, dib)) return BitmapResult::ConversionError;

    const std::size_t entrySize = core ? 3 : 4;
    const std::uint64_t fullTable = IsIndexed(dib.bitCount) ? 1u << dib.bitCount : 0;
    const std::uint64_t tableEntries = colorsUsed != 0 ? colorsUsed : fullTable;
    dib.paletteSize = static_cast<unsigned>(tableEntries < fullTable ? tableEntries : fullTable);
    if ((size - position) / entrySize < dib.paletteSize) return BitmapResult::ConversionError;
    ReadPalette(file + position, entrySize, dib);

    // An offset of 0 or one inside the headers is read as no offset at all.
    const std::uint64_t afterTable = position + tableEntries * entrySize;
    const std::uint64_t givenOffset = hasFileHeader ? ReadU32(file + 10) : 0;
    const std::uint64_t dataOffset = givenOffset < position ? afterTable : givenOffset;
    if (dataOffset > fileSize) return BitmapResult::ConversionError;
    dib.dataOffset = dataOffset;
    dib.dataSize = fileSize - dataOffset;
    return BitmapResult::Decoded;
}

void ConvertRow24(const unsigned char* source, std::int64_t width, unsigned char* target)
{
    for (std::int64_t x = 0; x < width; ++x, source += 3, target += 3) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
    }
}

template <unsigned bitCount>
std::uint32_t ReadPixel(const unsigned char* source, std::int64_t x)
{
    if constexpr (bitCount == 16)
        return ReadU16(source + x * 2);
    else
        return ReadU32(source + x * 4);
}

template <unsigned bitCount>
void ConvertMaskedRow(const unsigned char* source, const Dib& dib, unsigned char* target)
{
    for (std::int64_t x = 0; x < dib.width; ++x, target += 3) {
        const std::uint32_t pixel = ReadPixel<bitCount>(source, x);
        target[0] = ChannelValue(dib.channels[0], pixel);
        target[1] = ChannelValue(dib.channels[1], pixel);
        target[2] = ChannelValue(dib.channels[2], pixel);
    }
}

void PutColor(const Rgb& color, unsigned char* target)
{
    target[0] = color.red;
    target[1] = color.green;
    target[2] = color.blue;
}

// Returns the largest index met, for the caller to check against the table.
template <unsigned bitCount>
unsigned ConvertIndexedRow(const unsigned char* source, const Dib& dib, unsigned char* target)
{
    constexpr unsigned perByte = 8 / bitCount;
    constexpr unsigned valueMask = (1u << bitCount) - 1;
    unsigned largest = 0;
    for (std::int64_t x = 0; x < dib.width; ++x, target += 3) {
        const unsigned shift = (perByte - 1 - x % perByte) * bitCount;
        const unsigned index = source[x / perByte] >> shift & valueMask;
        largest = index > largest ? index : largest;
        PutColor(dib.palette[index], target);
    }
    return largest;
}

bool ConvertRow(const unsigned char* source, const Dib& dib, unsigned char* target)
{
    switch (dib.bitCount) {
    case 1: return ConvertIndexedRow<1>(source, dib, target) < dib.paletteSize;
    case 4: return ConvertIndexedRow<4>(source, dib, target) < dib.paletteSize;
    case 8: return ConvertIndexedRow<8>(source, dib, target) < dib.paletteSize;
    case 16: ConvertMaskedRow<16>(source, dib, target); return true;
    case 24: ConvertRow24(source, dib.width, target); return true;
    default: ConvertMaskedRow<32>(source, dib, target); return true;
    }
}

std::uint64_t RowBytes(const Dib& dib) { return (static_cast<std::uint64_t>(dib.width) * dib.bitCount + 7) / 8; }

std::uint64_t Stride(const Dib& dib) { return (RowBytes(dib) + 3) / 4 * 4; }

// Returns whether the rows fit the data; the last row may go without its
// padding.
bool RowsFit(const Dib& dib) { return Stride(dib) * (dib.height - 1) + RowBytes(dib) <= dib.dataSize; }

// Converts the rows piece by piece as the source gives them.
BitmapResult DecodeRows(const Dib& dib, const BitmapSource& source, unsigned char* pixels)
{
    const std::uint64_t stride = Stride(dib);
    const std::int64_t rowsPerPiece =
        stride < bitmapPieceBytes ? static_cast<std::int64_t>(bitmapPieceBytes / stride) : 1;
    const std::int64_t targetStride = dib.width * 3;
    for (std::int64_t first = 0; first < dib.height; first += rowsPerPiece) {
        const std::int64_t rows = rowsPerPiece < dib.height - first ? rowsPerPiece : dib.height - first;
        const unsigned char* bytes = nullptr;
        const BitmapResult fetched = source.fetch(source.holder, dib.dataOffset + first * stride,
                                                  stride * (rows - 1) + RowBytes(dib), &bytes);
        if (fetched != BitmapResult::Decoded) return fetched;
        for (std::int64_t row = first; row < first + rows; ++row, bytes += stride) {
            const std::int64_t targetRow = dib.topDown ? dib.height - 1 - row : row;
            if (!ConvertRow(bytes, dib, pixels + targetRow * targetStride)) return BitmapResult::ConversionError;
        }
    }
    return BitmapResult::Decoded;
}

// Walks the RLE codes, all dib.dataSize of them; pixels the codes skip keep
// the buffer's zero (black). Without a buffer it only checks that the codes
// make a picture, so that nothing is allocated for codes that do not.
BitmapResult DecodeRle(const Dib& dib, const unsigned char* code, unsigned char* pixels)
{
    const bool fourBits = dib.compression == compressionRle4;
    std::size_t left = dib.dataSize;
    std::int64_t x = 0, y = 0;
    // Puts `count` pixels at the current position, the n-th taking its index
    // from indexAt(n). Pixels past the end of the row are dropped, as
    // encoders that run over the row's padding expect; rows past the top of
    // the picture and indices past the table are refused.
    auto putRun = [&](std::int64_t count, auto indexAt) {
        if (y >= dib.height) return false;
        const std::int64_t room = x < dib.width ? dib.width - x : 0;
        const std::int64_t kept = count < room ? count : room;
        for (std::int64_t n = 0; n < kept; ++n) {
            const unsigned index = indexAt(n);
            if (index >= dib.paletteSize) return false;
            if (pixels) PutColor(dib.palette[index], pixels + (y * dib.width + x + n) * 3);
        }
        x += count;
        return true;
    };
    while (left >= 2) {
        const unsigned count = code[0], value = code[1];
        code += 2;
        left -= 2;
        if (count > 0) {
            const bool written =
                fourBits ? putRun(count, [value](std::int64_t n) { return n % 2 ? value & 15 : value >> 4; })
                         : putRun(count, [value](std::int64_t) { return value; });
            if (!written) return BitmapResult::ConversionError;
        } else if (value == 0) {  // end of line; past the last row it ends nothing
            if (y < dib.height) {
                x = 0;
                ++y;
            }
        } else if (value == 1) {  // end of bitmap
            return BitmapResult::Decoded;
        } else if (value == 2) {  // delta
            if (left < 2) return BitmapResult::ConversionError;
            x += code[0];
            y += code[1];
            code += 2;
            left -= 2;
            if (y > dib.height) return BitmapResult::ConversionError;
        } else {  // absolute run, padded to 16 bits
            const std::size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (left < bytes) return BitmapResult::ConversionError;
            const unsigned char* run = code;
            const bool written =
                fourBits
                    ? putRun(value, [run](std::int64_t n) { return n % 2 ? run[n / 2] & 15 : run[n / 2] >> 4; })
                    : putRun(value, [run](std::int64_t n) { return run[n]; });
            if (!written) return BitmapResult::ConversionError;
            const std::size_t padded = bytes + bytes % 2;
            const std::size_t skipped = padded < left ? padded : left;
            code += skipped;
            left -= skipped;
        }
    }
    // Some encoders leave out the end of bitmap after the last row.
    const bool rowsComplete = y >= dib.height || (y == dib.height - 1 && x >= dib.width);
    return rowsComplete ? BitmapResult::Decoded : BitmapResult::ConversionError;
}

// Checks what the headers claim against the file, then allocates and
// decodes.
BitmapResult DecodePicture(const Dib& dib, const BitmapSource& source, RgbImage** image)
{
    const bool rle = IsRle(dib.compression);
    const unsigned char* codes = nullptr;
    if (rle) {
        const BitmapResult fetched = source.fetch(source.holder, dib.dataOffset, dib.dataSize, &codes);
        if (fetched != BitmapResult::Decoded) return fetched;
        if (DecodeRle(dib, codes, nullptr) != BitmapResult::Decoded) return BitmapResult::ConversionError;
    } else if (!RowsFit(dib)) {
        return BitmapResult::ConversionError;
    }

    RgbImage* decoded = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
    const std::size_t pixelBytes = static_cast<std::size_t>(dib.width * dib.height * 3);
    // RLE may skip pixels, which must then be black.
    unsigned char* pixels = static_cast<unsigned char*>(rle ? std::calloc(pixelBytes, 1) : std::malloc(pixelBytes));
    if (!decoded || !pixels) {
        std::free(pixels);
        std::free(decoded);
        return BitmapResult::OutOfMemory;
    }
    const BitmapResult result = rle ? DecodeRle(dib, codes, pixels) : DecodeRows(dib, source, pixels);
    if (result != BitmapResult::Decoded) {
        std::free(pixels);
        std::free(decoded);
        return result;
    }
    *decoded = {static_cast<std::int32_t>(dib.width), static_cast<std::int32_t>(dib.height), pixels};
    *image = decoded;
    return BitmapResult::Decoded;
}

// Fetches from a file in memory, whose holder is the address of its first
// byte.
BitmapResult FetchFromMemory(void* holder, std::uint64_t offset, std::size_t, const unsigned char** bytes)
{
    *bytes = *static_cast<const unsigned char**>(holder) + offset;
    return BitmapResult::Decoded;
}

}  // namespace

BitmapResult DecodeBitmapFrom(const unsigned char* head, std::size_t headSize, std::size_t fileSize,
                              std::int32_t maxSide, const BitmapSource& source, RgbImage** image)
{
    Dib dib = {};
    const BitmapResult parsed = ParseHeaders(head, headSize, fileSize, maxSide, dib);
    if (parsed != BitmapResult::Decoded) return parsed;
    return DecodePicture(dib, source, image);
}

BitmapResult DecodeBitmap(const unsigned char* data, std::size_t size, std::int32_t maxSide, RgbImage** image)
{
    const unsigned char* file = data;
    return DecodeBitmapFrom(data, size, size, maxSide, {FetchFromMemory, &file}, image);
}

void ReleaseRgbImage(RgbImage* image)
{
    if (!image) return;
    std::free(image->pixels);
    std::free(image);
}
