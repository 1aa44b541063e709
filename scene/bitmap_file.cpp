// BMP files read from disk for the decoder (bitmap.cpp), piece by piece,
// through each system's own file calls.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include <filesystem>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "scene/bitmap_decoder.h"

namespace {

#ifdef _WIN32
// In binary mode, or a byte 26 would end the file and line ends would shrink;
// through the wide call, as the path is UTF-8 and _open takes the ANSI code
// page.
int OpenForReading(const char* path)
{
    return _wopen(std::filesystem::u8path(path).c_str(), _O_RDONLY | _O_BINARY);
}

long long ReadAt(int descriptor, unsigned char* target, std::size_t count, std::uint64_t offset)
{
    if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    return _read(descriptor, target, static_cast<unsigned>(count));
}

// 0 for anything but a regular file: a folder, a device such as NUL, a pipe.
std::uint64_t RegularFileSize(int descriptor)
{
    struct _stat64 status;
    if (_fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG || status.st_size <= 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}
#else
// Without O_NONBLOCK a FIFO would wait here for a writer.
int OpenForReading(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

long long ReadAt(int descriptor, unsigned char* target, std::size_t count, std::uint64_t offset)
{
    return pread(descriptor, target, count, static_cast<off_t>(offset));
}

// 0 for anything but a regular file.
std::uint64_t RegularFileSize(int descriptor)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}
#endif

// Fills `target` with `count` bytes of the file from `offset` on; false when
// the file ends before.
bool ReadExactly(int descriptor, std::uint64_t offset, unsigned char* target, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const std::size_t piece = count - got < bitmapPieceBytes ? count - got : bitmapPieceBytes;
        const long long read = ReadAt(descriptor, target + got, piece, offset + got);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

// A buffer that holds the piece of an open file read last.
struct FilePiece {
    int descriptor;
    unsigned char* buffer;
    std::size_t capacity;
};

BitmapResult ReadPiece(void* holder, std::uint64_t offset, std::size_t count, const unsigned char** bytes)
{
    FilePiece& piece = *static_cast<FilePiece*>(holder);
    if (count > piece.capacity) {
        std::free(piece.buffer);
        piece.buffer = static_cast<unsigned char*>(std::malloc(count));
        piece.capacity = piece.buffer ? count : 0;
        if (!piece.buffer) return BitmapResult::OutOfMemory;
    }
    if (!ReadExactly(piece.descriptor, offset, piece.buffer, count)) return BitmapResult::FileUnreadable;
    *bytes = piece.buffer;
    return BitmapResult::Decoded;
}

// The headers come from the file's first bytes, the pixels piece by piece,
// straight into the picture: the file is never held whole.
BitmapResult ReadOpenBitmap(int descriptor, std::int32_t maxSide, RgbImage** image)
{
    const std::size_t fileSize = static_cast<std::size_t>(RegularFileSize(descriptor));
    if (fileSize == 0) return BitmapResult::FileUnreadable;
    unsigned char head[bitmapHeadBytes];
    const std::size_t headSize = fileSize < bitmapHeadBytes ? fileSize : bitmapHeadBytes;
    if (!ReadExactly(descriptor, 0, head, headSize)) return BitmapResult::FileUnreadable;
    FilePiece piece = {descriptor, nullptr, 0};
    const BitmapResult result = DecodeBitmapFrom(head, headSize, fileSize, maxSide, {ReadPiece, &piece}, image);
    std::free(piece.buffer);
    return result;
}

}  // namespace

BitmapResult ReadBitmapFile(const char* path, std::int32_t maxSide, RgbImage** image)
{
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) return errno == ENOENT ? BitmapResult::FileMissing : BitmapResult::FileUnreadable;
    const BitmapResult result = ReadOpenBitmap(descriptor, maxSide, image);
    close(descriptor);
    return result;
}
