// This header prepares a fresh rendering context: the projection, the texture
// set and the render state.
#pragma once

#include <cstdint>

struct RgbImage;

// Called with a current context, once it is made and whenever the window's
// size changes; sets the viewport and perspective projection for that client
// size. A height of 0 counts as 1.
void ResizeView(std::int32_t width, std::int32_t height);

// Called once per new rendering context, while it is current; sets up the
// texture set and the render state the scene starts from, and returns false
// when no picture loaded.
bool InitRenderState();

// Called from InitRenderState; makes every slot's picture a texture, leaves
// textureIds 0 for those that did not load, and returns false when none did.
bool LoadTextureSet();

// Called with a current context; reads a BMP file. It returns nullptr without
// a word when there is no file at the path, and nullptr after a message box
// owned by the focused window when the file exists but cannot be read or
// decoded.
RgbImage* LoadBitmapFile(const char* path);

// Called with a current context; applies fogModes[fogModeIndex]. Past the
// table no mode is chosen and the one in force stays.
void ApplySelectedFogMode();
