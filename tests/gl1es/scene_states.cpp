/*
 * Builds the list of light, blending, fog and camera combinations, and renders one of them into an
 * RGBA buffer. Drawing resets the viewer's globals, sets up GL, then switches lighting, blending
 * and fog mainly by simulated key presses. Those globals and the current GL context link the
 * steps, so their order matters.
 */
#include "scene_states.h"

#include <GL/gl.h>

#include "scene/composition.h"
#include "scene/controls.h"
#include "scene/scene_setup.h"
#include "state/viewer_state.h"

namespace {

void PressKey(WPARAM key)
{
    keyDown[key] = true;
    ApplyControls();
    // The second pass shows the controls a released key, so each call is one complete press.
    keyDown[key] = false;
    ApplyControls();
}

// Returns the fog position before a press of G that gives the mode: position 3
// selects none, so its press keeps the mode a set-up at that position leaves,
// GL_EXP.
std::uint32_t FogPositionBefore(SceneFog fog)
{
    switch (fog) {
    case SceneFog::exp: return 3;
    case SceneFog::exp2: return 0;
    case SceneFog::linear: return 1;
    case SceneFog::off: break;
    }
    return 0;
}

// Returns GL's name of the fog mode.
GLenum FogModeName(SceneFog fog)
{
    switch (fog) {
    case SceneFog::exp2: return GL_EXP2;
    case SceneFog::linear: return GL_LINEAR;
    case SceneFog::exp:
    case SceneFog::off: break;
    }
    return GL_EXP;
}

void PlaceLight()
{
    // With w = 1 this is a point, which GL transforms by the modelview current at glLightfv: from
    // identity, the shift puts it at (0.5, 1, -3) in eye space.
    constexpr GLfloat position[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    glTranslatef(0.0f, 0.0f, -4.0f);
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLoadIdentity();
}

}  // namespace

std::vector<SceneState> AllSceneStates()
{
    std::vector<SceneState> states;
    // Gives 2 x 4 x 2 x 2 = 32 states, blending changing fastest; the two loops below bring the
    // list to 36.
    for (bool moved : {false, true})
        for (SceneFog fog : {SceneFog::off, SceneFog::exp, SceneFog::exp2, SceneFog::linear})
            for (bool lighting : {false, true})
                for (bool blending : {false, true}) states.push_back({lighting, blending, fog, moved, false});
    for (bool moved : {false, true}) states.push_back({true, false, SceneFog::off, moved, true});
    for (bool moved : {false, true}) states.push_back({false, false, SceneFog::linear, moved, false, true});
    return states;
}

std::string SceneStateName(const SceneState& state)
{
    // Indexed by the enum's value, so the order must follow SceneFog.
    static const char* const fogNames[] = {"fog off", "fog exp", "fog exp2", "fog linear"};
    return std::string(state.lighting ? (state.positionalLight ? "point light" : "light") : "no light") + ", " +
           (state.blending ? "blend" : "no blend") + ", " + fogNames[static_cast<int>(state.fog)] + ", " +
           (state.cameraMoved ? "camera moved" : "camera at start") +
           (state.fogModeByFloat ? ", mode by glFogf" : "");
}

std::vector<unsigned char> DrawSceneState(const SceneState& state)
{
    ResetViewerState();
    fogModeIndex = FogPositionBefore(state.fogModeByFloat ? SceneFog::exp : state.fog);
    ResizeView(sceneFrameWidth, sceneFrameHeight);
    std::vector<unsigned char> frame(sceneFrameBytes);
    // A failed set-up returns a full-size frame of zeros.
    if (!InitRenderState()) return frame;
    if (state.positionalLight) PlaceLight();
    if (state.fog != SceneFog::off) PressKey('G');
    // Must follow the G press, which sets the mode itself.
    if (state.fogModeByFloat) glFogf(GL_FOG_MODE, static_cast<GLfloat>(FogModeName(state.fog)));
    if (state.lighting) PressKey('L');
    if (state.blending) PressKey('B');
    if (state.cameraMoved) {
        cameraYaw = 35.0f;
        cameraPitch = -12.0f;
        cameraZ = -2.5f;
    }
    spinAngle = 20.0f;
    DrawFrame();
    DrawFrame();
    // Rows are 320 x 4 = 1280 bytes, so GL's default 4-byte pack alignment adds no padding.
    glReadPixels(0, 0, sceneFrameWidth, sceneFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}
