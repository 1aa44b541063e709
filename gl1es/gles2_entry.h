// The GLES 2 calls whose names the layer gives itself in their GL 1.x form.
#pragma once

#include <GLES2/gl2.h>

namespace gl1es {

struct Gles2Entry {
    void (*enable)(GLenum);
    void (*disable)(GLenum);
    void (*bindTexture)(GLenum, GLuint);
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
};

const Gles2Entry& Gles2();
// Called whenever the layer passes one of these calls on; the first call needs
// a current context, and the entry points hold for every later context.

}  // namespace gl1es
