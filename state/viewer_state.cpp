/*
 * Defines the shared state and resets it, both from the one VIEWER_STATE list, so a variable added
 * there needs no change here.
 */
#include "state/viewer_state.h"

#include <algorithm>
#include <iterator>

bool keyDown[keyCount] = {};
GLuint textureIds[textureCount] = {};

// Const arrays are local to their file by default; the extern declarations in the included header
// make these visible elsewhere.
const GLint fogModes[fogModeCount] = {GL_EXP, GL_EXP2, GL_LINEAR};
const GLfloat fogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const GLfloat lightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};

#define DEFINE_VIEWER_VARIABLE(type, name, initial) type name = initial;
VIEWER_STATE(DEFINE_VIEWER_VARIABLE)
#undef DEFINE_VIEWER_VARIABLE

void ResetViewerState()
{
    std::fill(std::begin(keyDown), std::end(keyDown), false);
    // Only forgets the texture names, as the reset below forgets the handles; nothing is deleted
    // or released here.
    std::fill(std::begin(textureIds), std::end(textureIds), 0u);
#define RESET_VIEWER_VARIABLE(type, name, initial) name = initial;
    VIEWER_STATE(RESET_VIEWER_VARIABLE)
#undef RESET_VIEWER_VARIABLE
}
