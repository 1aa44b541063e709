// One frame of the scene, in immediate mode.
#pragma once

void DrawFrame();
void DrawScene();
void ApplyCamera();
void DrawTexturedBox(float w, float d, float h);
