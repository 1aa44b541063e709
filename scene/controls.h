// Held keys to camera movement and render switches.
#pragma once

void ApplyControls();
// Once per idle pass, after the frame, with the rendering context current:
// reads keyDown and changes the camera and the render switches.
