// This library is an EGL that offers OpenGL ES alone, as the drivers of
// boards without desktop GL do: it refuses the desktop API and hides it from
// every config, and hands every other call to Mesa's EGL. The end-to-end
// cases give it to SDL through SDL_VIDEO_EGL_DRIVER; SDL looks up the calls
// it lacks in the EGL it depends on.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static void* Real(const char* name)
{
    static void* egl = NULL;
    if (!egl) egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return egl ? dlsym(egl, name) : NULL;
}

// Points `call` at Mesa's EGL function `name`, as POSIX allows through a
// data pointer.
#define FIND_REAL(call, name) (*(void**)(&(call)) = Real(name))

// Holds the error of a call this library refused, until eglGetError reads it.
static __thread EGLint refusal = EGL_SUCCESS;

EGLint eglGetError(void)
{
    const EGLint error = refusal;
    refusal = EGL_SUCCESS;
    if (error != EGL_SUCCESS) return error;
    EGLint (*real)(void);
    FIND_REAL(real, "eglGetError");
    return real ? real() : EGL_NOT_INITIALIZED;
}

EGLBoolean eglBindAPI(EGLenum api)
{
    if (api != EGL_OPENGL_ES_API) {
        refusal = EGL_BAD_PARAMETER;
        return EGL_FALSE;
    }
    EGLBoolean (*real)(EGLenum);
    FIND_REAL(real, "eglBindAPI");
    return real(api);
}

const char* eglQueryString(EGLDisplay display, EGLint name)
{
    if (name == EGL_CLIENT_APIS) return "OpenGL_ES";
    const char* (*real)(EGLDisplay, EGLint);
    FIND_REAL(real, "eglQueryString");
    return real(display, name);
}

// Returns whether the attribute list asks for a renderable type with the desktop API.
static int AsksForDesktopGl(const EGLint* attributes)
{
    for (const EGLint* a = attributes; a && a[0] != EGL_NONE; a += 2)
        if ((a[0] == EGL_RENDERABLE_TYPE || a[0] == EGL_CONFORMANT) && (a[1] & EGL_OPENGL_BIT)) return 1;
    return 0;
}

EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* configs, EGLint size,
                           EGLint* count)
{
    if (AsksForDesktopGl(attributes)) {
        if (count) *count = 0;
        return EGL_TRUE;
    }
    EGLBoolean (*real)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*);
    FIND_REAL(real, "eglChooseConfig");
    return real(display, attributes, configs, size, count);
}

EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint* value)
{
    EGLBoolean (*real)(EGLDisplay, EGLConfig, EGLint, EGLint*);
    FIND_REAL(real, "eglGetConfigAttrib");
    const EGLBoolean got = real(display, config, attribute, value);
    if (got && (attribute == EGL_RENDERABLE_TYPE || attribute == EGL_CONFORMANT)) *value &= ~EGL_OPENGL_BIT;
    return got;
}

// Looked up by name, the calls above are this library's own too. With
// ES_ONLY_EGL_NO_GL_CALLS set it gives no GL call by name, as an EGL before
// 1.5 need not give the core ones; preloaded, it answers the program too.
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    if (getenv("ES_ONLY_EGL_NO_GL_CALLS") && strncmp(name, "gl", 2) == 0) return NULL;
    static const struct {
        const char* name;
        __eglMustCastToProperFunctionPointerType call;
    } own[] = {
        {"eglGetError", (__eglMustCastToProperFunctionPointerType)eglGetError},
        {"eglBindAPI", (__eglMustCastToProperFunctionPointerType)eglBindAPI},
        {"eglQueryString", (__eglMustCastToProperFunctionPointerType)eglQueryString},
        {"eglChooseConfig", (__eglMustCastToProperFunctionPointerType)eglChooseConfig},
        {"eglGetConfigAttrib", (__eglMustCastToProperFunctionPointerType)eglGetConfigAttrib},
    };
    for (size_t i = 0; i < sizeof own / sizeof own[0]; ++i)
        if (strcmp(name, own[i].name) == 0) return own[i].call;
    __eglMustCastToProperFunctionPointerType (*real)(const char*);
    FIND_REAL(real, "eglGetProcAddress");
    return real(name);
}
