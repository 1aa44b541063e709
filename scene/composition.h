// This header draws one frame of the scene, in immediate mode.
#pragma once

// Called each idle pass while the window is active, with the rendering
// context current; clears the buffers and draws the scene.
void DrawFrame();

// Called from DrawFrame; draws every group of the scene from the camera, then
// turns the axle and fans one step for the next frame.
void DrawScene();

// Called before each group is drawn; sets the modelview matrix from cameraZ,
// cameraYaw and cameraPitch alone.
void ApplyCamera();

// Called within a group; draws a box of that width, depth and height from the
// current origin, each face textured whole.
void DrawTexturedBox(float w, float d, float h);
