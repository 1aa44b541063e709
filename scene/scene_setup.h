// Preparing a fresh rendering context: projection, texture set, render state.
#pragma once

#include <cstdint>

struct RgbImage;

void ResizeView(std::int32_t width, std::int32_t height);
bool InitRenderState();
bool LoadTextureSet();

// Reads a BMP file: none (nullptr) without a word when there is no file at
// the path; none after a message box owned by the focused window when it
// exists but cannot be read or decoded.
RgbImage* LoadBitmapFile(const char* path);

// Applies fogModes[fogModeIndex]; past the table no mode is chosen and the
// one in force stays.
void ApplySelectedFogMode();
