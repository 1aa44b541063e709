// The display guardian: notes the screen's RandR configuration and puts it
// back if the viewer ends without doing so (the exchange is in
// guardian_link.h).
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/guardian/guardian_link.h"

namespace {

constexpr int viewerLink = STDIN_FILENO;

struct CrtcSetting {
    RRCrtc crtc;
    RRMode mode;
    int x;
    int y;
    Rotation rotation;
    std::vector<RROutput> outputs;
};

struct ScreenSetting {
    int width;
    int height;
    int widthMm;
    int heightMm;
    std::vector<CrtcSetting> crtcs;
};

int ReportXError(Display* display, XErrorEvent* error)
{
    char text[128];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "Display guardian: %s\n", text);
    return 0;
}

// With the server gone there is no display mode left to restore.
int LeaveQuietly(Display*) { _exit(0); }

bool HasCrtcControl(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
}

ScreenSetting NoteSetting(Display* display)
{
    const int screen = DefaultScreen(display);
    ScreenSetting setting{DisplayWidth(display, screen), DisplayHeight(display, screen),
                          DisplayWidthMM(display, screen), DisplayHeightMM(display, screen), {}};
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
    for (int i = 0; resources && i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info) continue;
        setting.crtcs.push_back({resources->crtcs[i], info->mode, info->x, info->y, info->rotation,
                                 std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        XRRFreeCrtcInfo(info);
    }
    if (resources) XRRFreeScreenResources(resources);
    return setting;
}

bool FitsInto(const XRRCrtcInfo& crtc, const ScreenSetting& setting)
{
    return crtc.x + static_cast<int>(crtc.width) <= setting.width &&
           crtc.y + static_cast<int>(crtc.height) <= setting.height;
}

// The order xrandr uses: a CRTC that would stick out of the noted screen
// size is switched off first, since the screen cannot shrink under it.
void PutBack(Display* display, const ScreenSetting& setting)
{
    const Window root = DefaultRootWindow(display);
    XGrabServer(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources) {
        for (int i = 0; i < resources->ncrtc; ++i) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
            if (info && info->mode != None && !FitsInto(*info, setting))
                XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None, RR_Rotate_0,
                                 nullptr, 0);
            if (info) XRRFreeCrtcInfo(info);
        }
        XRRSetScreenSize(display, root, setting.width, setting.height, setting.widthMm, setting.heightMm);
        for (const CrtcSetting& crtc : setting.crtcs) {
            std::vector<RROutput> outputs = crtc.outputs;
            XRRSetCrtcConfig(display, resources, crtc.crtc, CurrentTime, crtc.x, crtc.y, crtc.mode, crtc.rotation,
                             outputs.data(), static_cast<int>(outputs.size()));
        }
        XRRFreeScreenResources(resources);
    }
    XUngrabServer(display);
    XSync(display, False);
}

// The server sends some events to every client (MappingNotify).
void DropEvents(Display* display)
{
    XEvent event;
    while (XPending(display)) XNextEvent(display, &event);
}

// Until the viewer's end speaks or closes. The X connection is watched too,
// so that the guardian does not outlive the server: reading from a closed
// connection ends in LeaveQuietly.
bool ViewerRestoredTheMode(Display* display)
{
    pollfd watched[] = {{viewerLink, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (watched[1].revents) DropEvents(display);
        if (watched[0].revents) {
            // Anything but its word, a closed end included, means the viewer is gone.
            char byte = 0;
            return read(viewerLink, &byte, 1) == 1 && byte == guardian_link::restoredByte;
        }
    }
}

}  // namespace

// The first process only detaches the guardian: the viewer reaps it at once,
// and a new session keeps the terminal's signals and hang-up off the guardian.
int main()
{
    const pid_t guardian = fork();
    if (guardian != 0) return guardian > 0 ? 0 : 1;
    setsid();

    XSetErrorHandler(ReportXError);
    XSetIOErrorHandler(LeaveQuietly);
    Display* display = XOpenDisplay(nullptr);
    if (!display || !HasCrtcControl(display)) {
        std::fprintf(stderr, "Display guardian: no display with RandR 1.2\n");
        return 1;
    }
    const ScreenSetting desktop = NoteSetting(display);
    if (send(viewerLink, &guardian_link::watchingByte, 1, MSG_NOSIGNAL) != 1) return 1;
    if (!ViewerRestoredTheMode(display)) PutBack(display, desktop);
    XCloseDisplay(display);
    return 0;
}
