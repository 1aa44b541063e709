// This header finds the files installed beside the program from its own file
// (GetModuleFileNameA; on Windows GetModuleFileNameW, so that a folder named
// in any language is found), so that neither the working directory nor PATH
// decides what is read or run.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

// Returns, at any time, `relative` (as CMake computed it from the install
// layout) from the folder of the program's own file; the path is empty when
// that file is not known or its path does not fit.
inline std::filesystem::path BesideProgram(const std::filesystem::path& relative)
{
    constexpr DWORD pathSize = 4096;
#ifdef _WIN32
    wchar_t program[pathSize];
    const DWORD length = GetModuleFileNameW(nullptr, program, pathSize);
    const std::wstring name(program, length);
#else
    char program[pathSize];
    const DWORD length = GetModuleFileNameA(nullptr, program, pathSize);
    const std::string name(program, length);
#endif
    if (length == 0 || length == pathSize) return {};
    return (std::filesystem::path(name).parent_path() / relative).lexically_normal();
}
