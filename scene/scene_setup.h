// Preparing a fresh rendering context: projection, texture set, render state.
#pragma once

#include <cstdint>

void ResizeView(std::int32_t width, std::int32_t height);
bool InitRenderState();
bool LoadTextureSet();

// Applies fogModes[fogModeIndex]; past the table no mode is chosen and the
// one in force stays.
void ApplySelectedFogMode();
