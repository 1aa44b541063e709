// This file gives the platform calls the scene makes, for programs that draw it
// with no platform at all: a picture's refusal is written to standard error,
// there is no window to own a box, and the pictures are read from the working
// directory's img/ only.
#include <cstdio>

#include "platform/platform.h"

HWND GetFocus() { return nullptr; }

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR, DWORD) { return 0; }
