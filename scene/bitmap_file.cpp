// This file reads BMP files from disk for the decoder (bitmap.cpp), piece by
// piece, through each system's own file calls.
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
// Opens the file in binary mode, or a byte 26 would end the file and line
// ends would shrink, and through the wide call, as the path is UTF-8 and
// _open takes the ANSI code page.
int OpenForReading(const char* path)
{
    return _wopen(std::filesystem::u8path(path).c_str(), _O_RDONLY | _O_BINARY);
}

long long ReadAt(int descriptor, unsigned char* target, std::size_t count, std::uint64_t offset)
{
    if (_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    return _read(descriptor, target, static_cast<unsigned>(count));
}

// Returns why the file gives no bytes to decode, or None, with its size in
// `size`: a folder, a device such as NUL, a pipe and an empty file give none.
FileFault FaultOfFile(int descriptor, std::uint64_t& size)
{
    struct _stat64 status;
    if (_fstat64(descriptor, &status) != 0) return FileFault::Other;
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) return FileFault::Folder;
    if ((status.st_mode & _S_IFMT) != _S_IFREG) return FileFault::NotRegular;
    size = static_cast<std::uint64_t>(status.st_size);
    return size == 0 ? FileFault::Empty : FileFault::None;
}

// Windows refuses to open a folder as it refuses a file without permission.
bool IsFolderPath(const char* path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::u8path(path), error);
}
#else
// Without O_NONBLOCK a FIFO would wait here for a writer.
int OpenForReading(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

long long ReadAt(int descriptor, unsigned char* target, std::size_t count, std::uint64_t offset)
{
    return pread(descriptor, target, count, static_cast<off_t>(offset));
}

FileFault FaultOfFile(int descriptor, std::uint64_t& size)
{
    struct stat status;
    if (fstat(descriptor, &status) != 0) return FileFault::Other;
    if (S_ISDIR(status.st_mode)) return FileFault::Folder;
    if (!S_ISREG(status.st_mode)) return FileFault::NotRegular;
    size = static_cast<std::uint64_t>(status.st_size);
    return size == 0 ? FileFault::Empty : FileFault::None;
}

bool IsFolderPath(const char*) { return false; }
#endif

FileFault FaultOfOpen(const char* path, int error)
{
    switch (error) {
    case ENOENT: return FileFault::Missing;
    case EACCES: return IsFolderPath(path) ? FileFault::Folder : FileFault::NoPermission;
    case EPERM: return FileFault::NoPermission;
    case EISDIR: return FileFault::Folder;
    case ELOOP: return FileFault::LinkLoop;
    case ENOTDIR: return FileFault::NotFolder;
    case ENAMETOOLONG: return FileFault::NameTooLong;
    default: return FileFault::Other;
    }
}

// Fills `target` with `count` bytes of the file from `offset` on; CutShort
// when the file ends before.
FileFault ReadExactly(int descriptor, std::uint64_t offset, unsigned char* target, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        const std::size_t piece = count - got < bitmapPieceBytes ? count - got : bitmapPieceBytes;
        const long long read = ReadAt(descriptor, target + got, piece, offset + got);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return FileFault::Other;
        if (read == 0) return FileFault::CutShort;
        got += static_cast<std::size_t>(read);
    }
    return FileFault::None;
}

// A piece holds the part of an open file read last, and why the last read
// failed.
struct FilePiece {
    int descriptor;
    unsigned char* buffer;
    std::size_t capacity;
    FileFault fault;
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
    piece.fault = ReadExactly(piece.descriptor, offset, piece.buffer, count);
    if (piece.fault != FileFault::None) return BitmapResult::FileUnreadable;
    *bytes = piece.buffer;
    return BitmapResult::Decoded;
}

// The headers come from the file's first bytes, the pixels piece by piece,
// straight into the picture: the file is never held whole.
BitmapResult ReadOpenBitmap(int descriptor, std::int32_t maxSide, RgbImage** image, FileFault& fault)
{
    std::uint64_t fileSize = 0;
    fault = FaultOfFile(descriptor, fileSize);
    if (fault != FileFault::None) return BitmapResult::FileUnreadable;
    unsigned char head[bitmapHeadBytes];
    const std::size_t headSize = fileSize < bitmapHeadBytes ? static_cast<std::size_t>(fileSize) : bitmapHeadBytes;
    fault = ReadExactly(descriptor, 0, head, headSize);
    if (fault != FileFault::None) return BitmapResult::FileUnreadable;
    FilePiece piece = {descriptor, nullptr, 0, FileFault::None};
    const BitmapResult result =
        DecodeBitmapFrom(head, headSize, static_cast<std::size_t>(fileSize), maxSide, {ReadPiece, &piece}, image);
    std::free(piece.buffer);
    fault = piece.fault;
    return result;
}

}  // namespace

BitmapResult ReadBitmapFile(const char* path, std::int32_t maxSide, RgbImage** image, FileFault* fault)
{
    FileFault found = FileFault::None;
    BitmapResult result = BitmapResult::FileUnreadable;
    const int descriptor = OpenForReading(path);
    if (descriptor < 0) {
        found = FaultOfOpen(path, errno);
        result = found == FileFault::Missing ? BitmapResult::FileMissing : BitmapResult::FileUnreadable;
    } else {
        result = ReadOpenBitmap(descriptor, maxSide, image, found);
        close(descriptor);
    }
    if (fault) *fault = found;
    return result;
}
