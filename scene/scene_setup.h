// Preparing a fresh rendering context: projection, texture set, render state.
#pragma once

#include <cstdint>

void ResizeView(std::int32_t width, std::int32_t height);
bool InitRenderState();
bool LoadTextureSet();
