// The display window with its rendering context, and its event handler.
#pragma once

#include <cstdint>

#include "platform/platform.h"

bool CreateViewerWindow(const char* title, std::int32_t width, std::int32_t height,
                        std::int32_t bits, bool fullscreenRequested);
void DestroyViewerWindow();
LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The pixel format the viewer asks for at `bits` of colour: double-buffered
// RGBA drawn to a window, with a 16-bit depth buffer.
inline PIXELFORMATDESCRIPTOR ViewerPixelFormat(std::int32_t bits)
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
