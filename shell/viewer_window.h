// This header builds and tears down the display window with its rendering
// context, and handles its events.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Called at start-up and after each F1 teardown, with nothing held; builds
// the window and its context in the mode asked for and runs the scene set-up.
// On failure it has reported and released what it held from the window on.
bool CreateViewerWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t bits,
                        bool fullscreenRequested);

// Called at shutdown and on F1, at any time; restores the display mode and the
// cursor, then releases whatever is held.
void DestroyViewerWindow();

// Called in each idle pass; after the platform said the window's GL context
// was lost and can be made anew (WM_GLCONTEXTRESTORED), makes a new context on
// the same window and runs the scene set-up in it, as after F1. Returns false
// when that failed; it has then reported and released what it held.
bool RenewRestoredContext();

// Called for each message dispatched to the window, and for those the
// platform sends it while it is built or torn down.
LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Returns the pixel format the viewer asks for at `bits` of colour:
// double-buffered RGBA drawn to a window, with a 16-bit depth buffer.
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
