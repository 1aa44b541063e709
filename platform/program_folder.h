// Files installed beside the program, found from its own file
// (GetModuleFileNameA), so that neither the working directory nor PATH
// decides what is read or run.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

inline std::filesystem::path BesideProgram(const std::filesystem::path& relative)
// Any time: `relative` (as CMake computed it from the install layout) from
// the folder of the program's own file; empty when that file is not known
// or its path does not fit.
{
    constexpr DWORD pathSize = 4096;
    char program[pathSize];
    const DWORD length = GetModuleFileNameA(nullptr, program, pathSize);
    if (length == 0 || length == pathSize) return {};
    return (std::filesystem::path(std::string(program, length)).parent_path() / relative).lexically_normal();
}
