// This header declares the GLES 2 calls whose names the layer gives itself in
// their GL 1.x form.
#pragma once

#include <GLES2/gl2.h>

namespace gl1es {

// These are called with a GLES 2 context current; they are GLES 2's calls of
// the same names without "Gles2".
void Gles2Enable(GLenum capability);
void Gles2Disable(GLenum capability);
void Gles2BindTexture(GLenum target, GLuint texture);
void Gles2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                     GLenum format, GLenum type, const void* pixels);

}  // namespace gl1es
