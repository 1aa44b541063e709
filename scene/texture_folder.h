// This header chooses where the pictures are read from: the working
// directory's img/ when it has one, as in a source tree; otherwise the folder
// installed with the program, found from the program's own file, so that it
// runs from any directory. Paths are text in UTF-8 (on Windows too, whose
// narrow calls would take the ANSI code page), as the decoder opens them and
// the messages show them.
#pragma once

#include <filesystem>
#include <string>

// Called for each picture read, with `file` relative to the chosen folder
// ("img/img.bmp"); returns its path. In the working directory the path is
// `file` as it is.
std::string TexturePath(const char* file);

// Called for each picture read; turns a path that TexturePath gave into one
// for the file system calls.
inline std::filesystem::path PathOfText(const std::string& text) { return std::filesystem::u8path(text); }
