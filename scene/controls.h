// This header turns held keys into camera movement and render switches.
#pragma once

// Called once per idle pass, after the frame, with the rendering context
// current; reads keyDown and changes the camera and the render switches.
void ApplyControls();
