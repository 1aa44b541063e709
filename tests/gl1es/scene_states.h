// This header lists the render states the scene is drawn in through GL 1.x and
// through gl1es, each from a fresh context: lighting, blending and each fog
// mode switched by the scene's own controls, at two cameras, and a light set
// by position.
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
    // A positional light is a point light placed through a modelview of its
    // own.
    bool positionalLight;
    // With fogModeByFloat, G sets GL_EXP and glFogf then sets `fog`'s mode,
    // as GL 1.x takes the mode's name as a float too.
    bool fogModeByFloat = false;
};

// Called by both renderers; returns the same list in the same order every
// time.
std::vector<SceneState> AllSceneStates();

std::string SceneStateName(const SceneState& state);

constexpr int sceneFrameWidth = 320;
constexpr int sceneFrameHeight = 240;
constexpr std::size_t sceneFrameBytes = sceneFrameWidth * sceneFrameHeight * 4;

// Called with a fresh context of sceneFrameWidth x sceneFrameHeight current,
// with a 16-bit depth buffer, in a folder whose img/ holds the six pictures.
// Resets the viewer state, sets the scene up, switches to `state` through the
// scene's controls and returns the second frame drawn, RGBA from the bottom
// row.
std::vector<unsigned char> DrawSceneState(const SceneState& state);
