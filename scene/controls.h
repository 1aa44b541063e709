// Held keys to camera movement and render switches, once per idle pass.
#pragma once

void ApplyControls();
