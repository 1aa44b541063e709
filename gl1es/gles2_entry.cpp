// The layer defines glEnable, glDisable, glBindTexture and glTexImage2D, so the
// GLES 2 ones of the same names are reached by address: Emscripten gives every
// WebGL call a second name for this, and EGL gives every GLES 2 entry point.
#include "gl1es/gles2_entry.h"

#ifdef __EMSCRIPTEN__
extern "C" {
void emscripten_glEnable(GLenum);
void emscripten_glDisable(GLenum);
void emscripten_glBindTexture(GLenum, GLuint);
void emscripten_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
}
#else
#include <EGL/egl.h>
#endif

namespace gl1es {

namespace {

#ifdef __EMSCRIPTEN__
Gles2Entry Lookup()
{
    return {emscripten_glEnable, emscripten_glDisable, emscripten_glBindTexture, emscripten_glTexImage2D};
}
#else
template <typename Function>
void Find(Function*& entry, const char* name)
{
    entry = reinterpret_cast<Function*>(eglGetProcAddress(name));
}

Gles2Entry Lookup()
{
    Gles2Entry entry{};
    Find(entry.enable, "glEnable");
    Find(entry.disable, "glDisable");
    Find(entry.bindTexture, "glBindTexture");
    Find(entry.texImage2D, "glTexImage2D");
    return entry;
}
#endif

}  // namespace

const Gles2Entry& Gles2()
{
    static const Gles2Entry entry = Lookup();
    return entry;
}

}  // namespace gl1es
