// Where the pictures are read from: the working directory's img/ when it has
// one, as in a source tree; otherwise the folder installed with the program,
// found from the program's own file, so that it runs from any directory.
#pragma once

#include <string>

std::string TexturePath(const char* file);
// For each picture read: `file` is relative to the chosen folder
// ("img/img.bmp"); in the working directory it is returned as it is.
