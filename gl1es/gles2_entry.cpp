// The layer defines glEnable, glDisable, glBindTexture and glTexImage2D, so
// this file reaches the GLES 2 ones of the same names otherwise: Emscripten
// gives every WebGL call a second name for this (called directly, so that a
// page built with Asyncify need not take the draw for a call that may wait),
// and natively the dynamic linker finds them in libGLESv2, which the program
// links after this code. EGL is not asked: before 1.5 it need not give a
// core call by address.
#include "gl1es/gles2_entry.h"

#ifdef __EMSCRIPTEN__

extern "C" {
void emscripten_glEnable(GLenum);
void emscripten_glDisable(GLenum);
void emscripten_glBindTexture(GLenum, GLuint);
void emscripten_glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
}

namespace gl1es {

void Gles2Enable(GLenum capability) { emscripten_glEnable(capability); }

void Gles2Disable(GLenum capability) { emscripten_glDisable(capability); }

void Gles2BindTexture(GLenum target, GLuint texture) { emscripten_glBindTexture(target, texture); }

void Gles2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const void* pixels)
{
    emscripten_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

}  // namespace gl1es

#else

#include <dlfcn.h>

namespace gl1es {

namespace {

struct Entry {
    void (*enable)(GLenum);
    void (*disable)(GLenum);
    void (*bindTexture)(GLenum, GLuint);
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
};

template <typename Function>
void Find(Function*& entry, const char* name)
{
    entry = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Looks the entry points up once; the addresses hold for every later context.
const Entry& Gles2()
{
    static const Entry entry = [] {
        Entry found{};
        Find(found.enable, "glEnable");
        Find(found.disable, "glDisable");
        Find(found.bindTexture, "glBindTexture");
        Find(found.texImage2D, "glTexImage2D");
        return found;
    }();
    return entry;
}

}  // namespace

void Gles2Enable(GLenum capability) { Gles2().enable(capability); }

void Gles2Disable(GLenum capability) { Gles2().disable(capability); }

void Gles2BindTexture(GLenum target, GLuint texture) { Gles2().bindTexture(target, texture); }

void Gles2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const void* pixels)
{
    Gles2().texImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

}  // namespace gl1es

#endif
