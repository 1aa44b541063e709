// This header declares what a platform that runs the scene on GLES 2 through
// this layer calls, beside the GL 1.x and GLU calls of <GL/gl.h> and
// <GL/glu.h> that the layer gives.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called right after a new GLES 2 context was made current, before the
// scene's first GL call in it. The layer's state starts again from GL 1.x's
// initial values (as a new GL 1.x context's does), and its shader program and
// vertex buffer are made anew in that context. Returns nonzero when they are
// made; zero, with the driver's log on standard error, when the driver
// refuses the shaders, and then the scene draws nothing in that context.
// Until the first call the scene draws nothing.
int Gl1esStartContext(void);

#ifdef __cplusplus
}
#endif
