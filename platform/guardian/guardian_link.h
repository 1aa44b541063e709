// This header holds what the viewer and its display guardian share. The
// viewer starts the guardian before it first changes the display mode, from
// the folder of its own binary in a build tree or from the libexec folder
// beside an installed one, with the guardian's standard input one end of a
// socket pair whose other end only the viewer holds. Before each change the
// viewer sends coveredByte and the CRTC the change covers as one 32-bit word,
// then recordByte and the desktop's setting (screen_setting.h) as a count of
// 32-bit words and the words; the guardian publishes it and answers
// watchingByte, and only then does the viewer change anything. Once the
// viewer has put the desktop's setting back itself it sends restoredByte,
// and the guardian withdraws the record and waits for the next one. Its end
// closing while a record is watched (the viewer crashed or was killed), or
// any other byte, makes the guardian put the record back: only the covered
// CRTC and the screen's size, where it was told the CRTC
// (screen_setting::Uncovering). Then, or when the end closes with nothing
// watched, the guardian ends. The viewer keeps its end above the standard
// streams, which it opens on /dev/null when started without them, so that
// nothing meant for standard error reaches the guardian.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/x11/screen_setting.h"

namespace guardian_link {

// These are the guardian's file name and the bytes of the exchange above.
constexpr const char* programName = "kestravin-display-guardian";
constexpr char recordByte = 'M';
constexpr char watchingByte = 'W';
constexpr char restoredByte = 'R';
constexpr char coveredByte = 'C';

// Sends all `size` bytes, from either side; returns false once the other end
// is gone.
inline bool SendAll(int link, const void* data, std::size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(link, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        at += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Reads all `size` bytes, on either side; returns false once the other end
// is gone.
inline bool ReadAll(int link, void* data, std::size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(link, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Called by the viewer before each change; sends coveredByte and the CRTC
// the change covers, then recordByte, the count and the words.
inline bool SendRecord(int link, const std::vector<std::uint32_t>& words, std::uint32_t covered)
{
    const std::uint32_t count = static_cast<std::uint32_t>(words.size());
    return SendAll(link, &coveredByte, 1) && SendAll(link, &covered, sizeof covered) &&
           SendAll(link, &recordByte, 1) && SendAll(link, &count, sizeof count) &&
           SendAll(link, words.data(), words.size() * sizeof words[0]);
}

// Called by the guardian after recordByte; reads the count and the words,
// and returns false for more than screen_setting::mostWords.
inline bool ReadRecord(int link, std::vector<std::uint32_t>* words)
{
    std::uint32_t count = 0;
    if (!ReadAll(link, &count, sizeof count) || count > screen_setting::mostWords) return false;
    words->resize(count);
    return ReadAll(link, words->data(), count * sizeof(std::uint32_t));
}

}  // namespace guardian_link
