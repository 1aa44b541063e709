// This file keeps the rules of device contexts, pixel formats, buffer swaps
// and GL contexts.
#include "platform/core/core.h"

using platform_core::Core;
using platform_core::Hex;
using platform_core::Refused;

namespace {

// The native system picks the real buffers; every OpenGL RGBA request has
// this one closest format.
constexpr int onlyPixelFormat = 1;

auto FindLent(HDC deviceContext) { return held::Find(Core().lentDeviceContexts, deviceContext); }

bool IsLiveRenderContext(HGLRC renderContext)
{
    return renderContext && held::Find(Core().renderContexts, renderContext) != Core().renderContexts.end();
}

bool HasPixelFormat(HDC deviceContext)
{
    return platform_core::IsLiveDeviceContext(deviceContext) && deviceContext->window->pixelFormat != 0;
}

}  // namespace

namespace platform_core {

bool IsLiveDeviceContext(HDC deviceContext)
{
    if (!deviceContext) return false;
    for (const auto& window : Core().windows)
        if (window->ownDc && &window->deviceContext == deviceContext) return true;
    return FindLent(deviceContext) != Core().lentDeviceContexts.end();
}

bool ReleaseCurrentContext()
{
    const bool released = native::MakeCurrent(nullptr, nullptr);
    Core().current = nullptr;
    Core().currentOn = nullptr;
    return released;
}

}  // namespace platform_core

// A window of a CS_OWNDC class has one device context for its whole life;
// any other gets a new one per call, to be given back.
HDC GetDC(HWND window)
{
    if (Refused("GetDC") || !platform_core::IsLiveWindow(window)) return nullptr;
    if (window->ownDc) return &window->deviceContext;
    Core().lentDeviceContexts.push_back(std::make_unique<HDC__>(HDC__{window}));
    return Core().lentDeviceContexts.back().get();
}

// Giving back a window's own device context does nothing and succeeds.
int ReleaseDC(HWND window, HDC deviceContext)
{
    if (Refused("ReleaseDC") || !platform_core::IsLiveDeviceContext(deviceContext) ||
        deviceContext->window != window)
        return 0;
    const auto lent = FindLent(deviceContext);
    if (lent != Core().lentDeviceContexts.end()) Core().lentDeviceContexts.erase(lent);
    return 1;
}

int ChoosePixelFormat(HDC deviceContext, const PIXELFORMATDESCRIPTOR* request)
{
    if (!request) return 0;
    const auto detail = [request] {
        return "flags=" + Hex(request->dwFlags) + " colour=" + std::to_string(request->cColorBits) +
               " depth=" + std::to_string(request->cDepthBits) + " size=" + std::to_string(request->nSize);
    };
    if (Refused("ChoosePixelFormat", detail) || !platform_core::IsLiveDeviceContext(deviceContext)) return 0;
    return (request->dwFlags & PFD_SUPPORT_OPENGL) && request->iPixelType == PFD_TYPE_RGBA ? onlyPixelFormat : 0;
}

// A window's pixel format is set once.
BOOL SetPixelFormat(HDC deviceContext, int format, const PIXELFORMATDESCRIPTOR* request)
{
    if (Refused("SetPixelFormat", [format] { return std::to_string(format); }) || !request ||
        !platform_core::IsLiveDeviceContext(deviceContext) || format != onlyPixelFormat)
        return FALSE;
    HWND window = deviceContext->window;
    if (window->pixelFormat != 0 || !native::SetPixelFormat(window->native, *request)) return FALSE;
    window->pixelFormat = format;
    return TRUE;
}

BOOL SwapBuffers(HDC deviceContext)
{
    if (!HasPixelFormat(deviceContext)) return FALSE;
    native::Swap(deviceContext->window->native);
    return TRUE;
}

HGLRC wglCreateContext(HDC deviceContext)
{
    if (Refused("wglCreateContext") || !HasPixelFormat(deviceContext)) return nullptr;
    native::Context* made = native::CreateContext(deviceContext->window->native);
    if (!made) return nullptr;
    Core().renderContexts.push_back(std::make_unique<HGLRC__>(HGLRC__{made}));
    return Core().renderContexts.back().get();
}

// Without a context, whatever is current stops being so.
BOOL wglMakeCurrent(HDC deviceContext, HGLRC renderContext)
{
    auto& core = Core();
    if (!renderContext) return !Refused("wglMakeCurrent", "none") && platform_core::ReleaseCurrentContext();
    if (Refused("wglMakeCurrent") || !HasPixelFormat(deviceContext) || !IsLiveRenderContext(renderContext) ||
        !native::MakeCurrent(deviceContext->window->native, renderContext->native))
        return FALSE;
    core.current = renderContext;
    core.currentOn = deviceContext->window;
    return TRUE;
}

// A current context stops being current first.
BOOL wglDeleteContext(HGLRC renderContext)
{
    auto& core = Core();
    if (Refused("wglDeleteContext") || !IsLiveRenderContext(renderContext)) return FALSE;
    if (core.current == renderContext) platform_core::ReleaseCurrentContext();
    native::DeleteContext(renderContext->native);
    held::Drop(core.renderContexts, renderContext);
    platform_core::StopDisplayIfUnused();
    return TRUE;
}
