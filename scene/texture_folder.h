// Where the pictures are read from: the working directory's img/ when it has
// one, as in a source tree; otherwise the folder installed with the program,
// found from the program's own file, so that it runs from any directory.
// Paths are text in UTF-8 (on Windows too, whose narrow calls would take
// the ANSI code page), as the decoder opens them and the messages show them.
#pragma once

#include <filesystem>
#include <string>

std::string TexturePath(const char* file);
// For each picture read: `file` is relative to the chosen folder
// ("img/img.bmp"); in the working directory it is returned as it is.

inline std::filesystem::path PathOfText(const std::string& text)
// For each picture read: a path that TexturePath gave, for the file system
// calls.
{
    return std::filesystem::u8path(text);
}
