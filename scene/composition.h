// One frame of the scene, in immediate mode.
#pragma once

void DrawFrame();
// Each idle pass while the window is active, with the rendering context
// current: clears the buffers and draws the scene.

void DrawScene();
// From DrawFrame: every group of the scene from the camera, then the axle
// and fans turn one step for the next frame.

void ApplyCamera();
// Before each group is drawn: the modelview matrix from cameraZ, cameraYaw
// and cameraPitch alone.

void DrawTexturedBox(float w, float d, float h);
// Within a group: a box of that width, depth and height from the current
// origin, each face textured whole.
