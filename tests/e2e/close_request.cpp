// Asks a window to close the way a window manager's close button does: a
// WM_PROTOCOLS client message naming WM_DELETE_WINDOW. For tests that run
// without a window manager. Usage: close_request WINDOW_ID.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "close_request: cannot open the display\n");
        return 1;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = std::strtoul(argv[1], nullptr, 0);
    request.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, request.xclient.window, False, NoEventMask, &request);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
