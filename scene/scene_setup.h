// Preparing a fresh rendering context: projection, texture set, render state.
#pragma once

#include <cstdint>

struct RgbImage;

void ResizeView(std::int32_t width, std::int32_t height);
// With a current context, once it is made and whenever the window's size
// changes: viewport and perspective projection for that client size; a
// height of 0 counts as 1.

bool InitRenderState();
// Once per new rendering context, current: the texture set and the render
// state the scene starts from; false when no picture loaded.

bool LoadTextureSet();
// From InitRenderState: every slot's picture as a texture, textureIds 0 for
// those that did not load; false when none did.

RgbImage* LoadBitmapFile(const char* path);
// With a current context: reads a BMP file, none (nullptr) without a word
// when there is no file at the path; none after a message box owned by the
// focused window when it exists but cannot be read or decoded.

void ApplySelectedFogMode();
// With a current context: applies fogModes[fogModeIndex]; past the table no
// mode is chosen and the one in force stays.
