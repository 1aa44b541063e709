#include "scene/controls.h"

void ApplyControls() {}
