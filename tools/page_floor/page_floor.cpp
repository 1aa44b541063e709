// This page is the least a frame of the viewer's page can cost: the same canvas
// size, WebGL context, render state, textures and frame, drawn through the same
// GL 1.x layer from a bare requestAnimationFrame loop, with no platform layer,
// no boxes and no messages. Its canvas is 1024x768 CSS pixels drawn at the
// screen's device pixels, as a sharp page draws it. The pictures come in the
// page's own package. tools/bench_frame_loop measures the page against it.
#include <emscripten/html5.h>

#include "gl1es/gl1es.h"
#include "scene/composition.h"
#include "scene/scene_setup.h"
#include "state/viewer_state.h"

namespace {

EM_BOOL DrawOneFrame(double, void*)
{
    DrawFrame();
    return EM_TRUE;
}

// Makes a context as the page's platform makes its contexts.
bool MakeContext()
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = false;
    attributes.depth = true;
    attributes.stencil = false;
    attributes.antialias = false;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    return context > 0 && emscripten_webgl_make_context_current(context) == EMSCRIPTEN_RESULT_SUCCESS &&
           Gl1esStartContext();
}

}  // namespace

int main()
{
    const double ratio = emscripten_get_device_pixel_ratio();
    const int width = static_cast<int>(displayWidth * ratio + 0.5),
              height = static_cast<int>(displayHeight * ratio + 0.5);
    if (emscripten_set_element_css_size("#canvas", displayWidth, displayHeight) != EMSCRIPTEN_RESULT_SUCCESS ||
        emscripten_set_canvas_element_size("#canvas", width, height) != EMSCRIPTEN_RESULT_SUCCESS || !MakeContext())
        return 1;
    ResizeView(width, height);
    if (!InitRenderState()) return 1;
    emscripten_request_animation_frame_loop(DrawOneFrame, nullptr);
    return 0;
}
