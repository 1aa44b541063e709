// The display window with its rendering context, and its event handler.
#pragma once

#include <cstdint>

#include "platform/platform.h"

bool CreateViewerWindow(const char* title, std::int32_t width, std::int32_t height,
                        std::int32_t bits, bool fullscreenRequested);
void DestroyViewerWindow();
LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
