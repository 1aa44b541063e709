// The display window with its rendering context, and its event handler.
#pragma once

#include <cstdint>

#include "platform/platform.h"

bool CreateViewerWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t bits,
                        bool fullscreenRequested);
// At start-up and after each F1 teardown, with nothing held: builds the
// window and its context in the mode asked for and runs the scene set-up;
// on failure it has reported and released what it held from the window on.

void DestroyViewerWindow();
// At shutdown and on F1, any time: restores the display mode and the cursor,
// then releases whatever is held.

LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For each message dispatched to the window, and those the platform sends
// it while it is built or torn down.

inline PIXELFORMATDESCRIPTOR ViewerPixelFormat(std::int32_t bits)
// The pixel format the viewer asks for at `bits` of colour: double-buffered
// RGBA drawn to a window, with a 16-bit depth buffer.
{
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = static_cast<BYTE>(bits);
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}
