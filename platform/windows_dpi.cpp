// This file gives Windows 10's screen density calls on every Windows the
// program runs on. They are looked up in user32 when first called, so that the
// program starts on Windows 7 and 8 too, where it uses what they have at the
// system's DPI.
#include "platform/platform.h"

namespace {

using GetDpiForSystemCall = UINT(WINAPI*)();
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// Returns the call of that name in user32, or null where it has none.
template <typename Call>
Call User32Call(const char* name)
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const FARPROC found = user32 ? GetProcAddress(user32, name) : nullptr;
    // The cast goes through a pointer to a call without arguments, which may
    // become any other.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

UINT ScreenDeviceContextDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

UINT GetDpiForSystem()
{
    static const auto call = User32Call<GetDpiForSystemCall>("GetDpiForSystem");
    return call ? call() : ScreenDeviceContextDpi();
}

// Before Windows 10 a frame has the system's DPI, the only one asked for there.
BOOL AdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle, UINT dpi)
{
    static const auto call = User32Call<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
    return call ? call(rect, style, hasMenu, exStyle, dpi) : AdjustWindowRectEx(rect, style, hasMenu, exStyle);
}
