// The SDL backend makes each window before the program sets its pixel
// format, and on X11 the format is fixed when the window is made. Windows
// start with the format the viewer asks for, so that setting it keeps the
// window SDL made; any other format makes the window again.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"

namespace {

constexpr const char* className = "Starting format";

Uint32 LastSdlWindowId() { return SDL_GetWindowID(sdl_backend::state.windows.back()->sdlWindow); }

TEST(SdlStartingFormatTest, TheViewersFormatKeepsTheWindowItWasMadeWith)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const Uint32 made = LastSdlWindowId();
    HDC deviceContext = GetDC(window);
    ASSERT_NE(deviceContext, nullptr);
    const PIXELFORMATDESCRIPTOR request = ViewerPixelFormat(displayBits);
    ASSERT_TRUE(SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &request), &request));
    EXPECT_EQ(LastSdlWindowId(), made) << "the viewer's pixel format made the window again";
    EXPECT_EQ(ReleaseDC(window, deviceContext), 1);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA(className, GetModuleHandleA(nullptr)));
}

}  // namespace
