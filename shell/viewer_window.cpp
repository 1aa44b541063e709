#include "shell/viewer_window.h"

#include <algorithm>
#include <numeric>

#include "scene/scene_setup.h"
#include "state/viewer_state.h"

namespace {

constexpr const char* windowClassName = "OpenGL";

// This holds once the platform said that the window's context was lost and can
// be made anew.
bool contextRestored = false;

void ReportCreationError(const char* text) { MessageBoxA(nullptr, text, "ERROR", MB_OK | MB_ICONEXCLAMATION); }

// Reports why creation gave up and releases what it held, since from the
// window on nothing may stay held when creation gives up.
bool AbandonCreation(const char* text)
{
    // Teardown comes first so that the display mode and the cursor are back before the message box
    // appears.
    DestroyViewerWindow();
    ReportCreationError(text);
    return false;
}

void ReportShutdownError(const char* text)
{
    MessageBoxA(nullptr, text, "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
}

bool RegisterViewerClass()
{
    WNDCLASSA windowClass{};
    // CS_OWNDC gives the window a private device context, so the pixel format and the rendering
    // context stay tied to the same one. The two redraw styles invalidate the whole client area
    // when its size changes.
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = ViewerWindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    return RegisterClassA(&windowClass) != 0;
}

bool SwitchDisplayMode(std::int32_t width, std::int32_t height, std::int32_t bits)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    // Windows looks only at the members flagged here, so the zeroed rest, such as the refresh
    // rate, asks for nothing.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

bool UserAcceptsWindowedMode()
{
    return MessageBoxA(nullptr,
                       "The Requested Fullscreen Mode Is Not Supported By\n"
                       "Your Video Card. Use Windowed Mode Instead?",
                       "Orvane GL", MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

LONG Scaled(LONG length, UINT dpi)
{
    return static_cast<LONG>(static_cast<long long>(length) * dpi / USER_DEFAULT_SCREEN_DPI);
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

// Scales the client area to the screen's density where that fits the work
// area with its frame, and otherwise takes the largest size of exactly its
// shape that fits (for 4:3, a width of a multiple of 4 and a height of 3),
// at 100 % too.
void FitWindowRect(RECT* windowRect, DWORD style, DWORD exStyle, UINT dpi)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
    RECT workArea{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    LONG width = Scaled(windowRect->right, dpi), height = Scaled(windowRect->bottom, dpi);
    const LONG roomWidth = Width(workArea) - Width(frame), roomHeight = Height(workArea) - Height(frame);
    // An empty size has no shape to keep.
    if (windowRect->right > 0 && windowRect->bottom > 0 && (width > roomWidth || height > roomHeight)) {
        const LONG shape = std::gcd(windowRect->right, windowRect->bottom);
        const LONG shapeWidth = windowRect->right / shape, shapeHeight = windowRect->bottom / shape;
        if (roomWidth >= shapeWidth && roomHeight >= shapeHeight) {
            const LONG steps = std::min(roomWidth / shapeWidth, roomHeight / shapeHeight);
            width = steps * shapeWidth;
            height = steps * shapeHeight;
        }
    }
    *windowRect = RECT{0, 0, width, height};
    AdjustWindowRectExForDpi(windowRect, style, FALSE, exStyle, dpi);
}

// A window that moves to a screen of another density takes the size the
// system suggests for it; a fullscreen one keeps covering the screen.
void FollowDpiChange(HWND window, const RECT& suggested)
{
    if (fullscreen) return;
    SetWindowPos(window, nullptr, suggested.left, suggested.top, Width(suggested), Height(suggested),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the window's rendering context and makes it current; on failure it
// has reported and released what it held.
bool MakeRenderContext()
{
    renderContext = wglCreateContext(deviceContext);
    if (!renderContext) return AbandonCreation("Can't Create A GL Rendering Context.");
    if (!wglMakeCurrent(deviceContext, renderContext))
        return AbandonCreation("Can't Activate The GL Rendering Context.");
    return true;
}

// The view covers every device pixel the window has; `width` and `height`
// stand in where the platform cannot tell.
bool SetUpScene(std::int32_t width, std::int32_t height)
{
    RECT client{0, 0, width, height};
    GetClientRect(windowHandle, &client);
    ResizeView(client.right, client.bottom);
    if (!InitRenderState()) return AbandonCreation("Initialization Failed.");
    return true;
}

void ReleaseRenderContext()
{
    // The context is detached from the thread before it is deleted. A failure is reported but does
    // not stop the teardown, and the handle is cleared either way.
    if (!wglMakeCurrent(nullptr, nullptr)) ReportShutdownError("Release Of DC And RC Failed.");
    if (!wglDeleteContext(renderContext)) ReportShutdownError("Release Rendering Context Failed.");
    renderContext = nullptr;
}

}  // namespace

bool CreateViewerWindow(const char* title, std::int32_t width, std::int32_t height, std::int32_t bits,
                        bool fullscreenRequested)
{
    RECT windowRect{0, 0, width, height};
    fullscreen = fullscreenRequested;
    moduleInstance = GetModuleHandleA(nullptr);

    if (!RegisterViewerClass()) {
        ReportCreationError("Failed To Register The Window Class.");
        return false;
    }

    if (fullscreen && !SwitchDisplayMode(width, height, bits)) {
        if (!UserAcceptsWindowedMode()) {
            MessageBoxA(nullptr, "Program Will Now Close.", "ERROR", MB_OK | MB_ICONSTOP);
            return false;
        }
        fullscreen = false;
    }

    DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    DWORD style = WS_OVERLAPPEDWINDOW;
    if (fullscreen) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        ShowCursor(FALSE);
    }
    // A windowed window has its size at 100 % times the screen's scale,
    // within the work area.
    if (fullscreen)
        AdjustWindowRectEx(&windowRect, style, FALSE, exStyle);
    else
        FitWindowRect(&windowRect, style, exStyle, GetDpiForSystem());

    windowHandle = CreateWindowExA(exStyle, windowClassName, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                   windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, nullptr,
                                   nullptr, moduleInstance, nullptr);
    if (!windowHandle) return AbandonCreation("Window Creation Error.");

    deviceContext = GetDC(windowHandle);
    if (!deviceContext) return AbandonCreation("Can't Create A GL Device Context.");

    const PIXELFORMATDESCRIPTOR pixelFormatRequest = ViewerPixelFormat(bits);
    int pixelFormat = ChoosePixelFormat(deviceContext, &pixelFormatRequest);
    if (pixelFormat == 0) return AbandonCreation("Can't Find A Suitable PixelFormat.");
    if (!SetPixelFormat(deviceContext, pixelFormat, &pixelFormatRequest))
        return AbandonCreation("Can't Set The PixelFormat.");

    if (!MakeRenderContext()) return false;

    ShowWindow(windowHandle, SW_SHOW);
    SetForegroundWindow(windowHandle);
    SetFocus(windowHandle);
    return SetUpScene(width, height);
}

bool RenewRestoredContext()
{
    if (!contextRestored) return true;
    contextRestored = false;
    if (renderContext) ReleaseRenderContext();
    return MakeRenderContext() && SetUpScene(displayWidth, displayHeight);
}

void DestroyViewerWindow()
{
    contextRestored = false;
    if (fullscreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (renderContext) ReleaseRenderContext();
    if (deviceContext) {
        if (!ReleaseDC(windowHandle, deviceContext)) ReportShutdownError("Release Device Context Failed.");
        deviceContext = nullptr;
    }
    if (windowHandle) {
        if (!DestroyWindow(windowHandle)) ReportShutdownError("Could Not Release hWnd.");
        windowHandle = nullptr;
    }
    if (!UnregisterClassA(windowClassName, moduleInstance)) ReportShutdownError("Could Not Unregister Class.");
    moduleInstance = nullptr;
}

LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE: windowActive = HIWORD(wParam) == 0; return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
        break;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_KEYDOWN:
        if (wParam < keyCount) keyDown[wParam] = true;
        return 0;
    case WM_KEYUP:
        if (wParam < keyCount) keyDown[wParam] = false;
        return 0;
    case WM_SYSKEYUP:
        // A key released with Alt held must not stay down; the default
        // handler still sees the release.
        if (wParam < keyCount) keyDown[wParam] = false;
        break;
    case WM_DPICHANGED: FollowDpiChange(window, *reinterpret_cast<const RECT*>(lParam)); return 0;
    // A box may show while the context is made anew, so the idle pass does it.
    case WM_GLCONTEXTRESTORED: contextRestored = true; return 0;
    case WM_SIZE:
        ResizeView(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
