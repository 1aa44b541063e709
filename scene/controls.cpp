#include "scene/controls.h"

#include <GL/gl.h>

#include "scene/scene_setup.h"
#include "state/viewer_state.h"

namespace {

bool Held(WPARAM key) { return keyDown[key]; }

// Returns true in the first pass a key is seen held; the latch clears once
// the key is up.
bool Pressed(WPARAM key, bool& latch)
{
    if (!Held(key)) {
        latch = false;
        return false;
    }
    if (latch) return false;
    latch = true;
    return true;
}

void SetCapability(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Each step is added in double precision and rounded to float once, so a long
// hold drifts the same way on every build.
void StepCamera(float& value, double step) { value = static_cast<float>(value + step); }

// Moves fogModeIndex on through 1, 2, 3, 4 and back to 1. Only 0 to 2 name a
// mode of fogModes, so at 3 and 4 the mode in force stays.
void SelectNextFogMode()
{
    if (fogModeIndex > 3) fogModeIndex = 0;
    ++fogModeIndex;
    glEnable(GL_FOG);
    if (fogModeIndex == 3) {
        glDisable(GL_FOG);
        glEnable(GL_FOG);
    }
    ApplySelectedFogMode();
}

void ResetView()
{
    cameraPitch = 0.0f;
    cameraYaw = 0.0f;
    cameraZ = -4.0f;
}

void ToggleLighting()
{
    lightingOn = !lightingOn;
    SetCapability(GL_LIGHTING, lightingOn);
}

// Additive blending needs every layer drawn, so it goes without the depth
// test.
void ToggleBlending()
{
    blendingOn = !blendingOn;
    SetCapability(GL_BLEND, blendingOn);
    SetCapability(GL_DEPTH_TEST, !blendingOn);
}

}  // namespace

void ApplyControls()
{
    if (Pressed('G', fogLatch)) SelectNextFogMode();
    if (Held('F')) glDisable(GL_FOG);
    if (Held('O')) ResetView();
    if (Pressed('L', lightingLatch)) ToggleLighting();
    if (Pressed('B', blendingLatch)) ToggleBlending();

    if (Held(VK_LEFT)) StepCamera(cameraYaw, -0.6);
    if (Held(VK_RIGHT)) StepCamera(cameraYaw, 0.6);
    if (Held('Z')) StepCamera(cameraPitch, -0.5);
    if (Held('A')) StepCamera(cameraPitch, 0.5);
    if (Held(VK_UP)) StepCamera(cameraZ, 0.3);
    if (Held(VK_DOWN) && cameraZ <= 5.0f) StepCamera(cameraZ, -0.3);
}
