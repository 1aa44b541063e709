// The render states the scene is drawn in through GL 1.x and through gl1es,
// each from a fresh context: lighting, blending and each fog mode switched
// by the scene's own controls, at two cameras, and a light set by position.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class SceneFog { off, exp, exp2, linear };

struct SceneState {
    bool lighting;
    bool blending;
    SceneFog fog;
    bool cameraMoved;
    bool positionalLight;  // a point light placed through a modelview of its own
};

std::vector<SceneState> AllSceneStates();
// Called by both renderers; the same list in the same order every time.

std::string SceneStateName(const SceneState& state);

constexpr int sceneFrameWidth = 320;
constexpr int sceneFrameHeight = 240;
constexpr std::size_t sceneFrameBytes = sceneFrameWidth * sceneFrameHeight * 4;

std::vector<unsigned char> DrawSceneState(const SceneState& state);
// Called with a fresh context of sceneFrameWidth x sceneFrameHeight current,
// with a 16-bit depth buffer, in a folder whose img/ holds the six pictures.
// Resets the viewer state, sets the scene up, switches to `state` through the
// scene's controls and gives the second frame drawn, RGBA from the bottom row.
