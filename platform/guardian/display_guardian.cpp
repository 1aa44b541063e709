// This program is the display guardian. It holds the desktop's RandR setting
// that the viewer recorded before changing the display mode, publishes it for
// other viewers while the change is in force (on a window that takes the
// guardians' selection when no other guardian holds it), and puts it back if
// the viewer ends without doing so (the exchange is in guardian_link.h). Its X
// errors are trapped, never Xlib's report.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/guardian/guardian_link.h"
#include "platform/x11/screen_setting.h"
#include "platform/x11/x_error_trap.h"

namespace {

constexpr int viewerLink = STDIN_FILENO;

// With the server gone there is no display mode left to restore.
int LeaveQuietly(Display*) { _exit(0); }

// Returns the viewer's next byte, or 0 when the viewer's end of the socket
// closed.
// The X connection is watched meanwhile, so that the guardian does not
// outlive the server: reading from a closed connection ends in
// LeaveQuietly.
char NextByte(Display* display)
{
    pollfd watched[] = {{viewerLink, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        // Besides the screen's changes the server sends some events to
        // every client (MappingNotify).
        if (watched[1].revents) screen_setting::TakeEvents(display);
        if (watched[0].revents) {
            char byte = 0;
            return guardian_link::ReadAll(viewerLink, &byte, 1) ? byte : '\0';
        }
    }
}

// Runs until the viewer's end closes. Each record is watched until the viewer
// says it is restored, and put back if the viewer goes while one is watched:
// only the CRTC its change covers and the screen's size, where the viewer
// named that CRTC before the record.
void WatchRecords(Display* display, Window holder)
{
    std::optional<screen_setting::Setting> watched;
    std::uint32_t told = None;
    std::uint32_t covered = None;
    for (;;) {
        const char byte = NextByte(display);
        std::vector<std::uint32_t> words;
        screen_setting::Setting record{};
        if (byte == guardian_link::coveredByte) {
            if (!guardian_link::ReadAll(viewerLink, &told, sizeof told)) break;
        } else if (byte == guardian_link::recordByte && guardian_link::ReadRecord(viewerLink, &words) &&
                   screen_setting::Decode(words, &record)) {
            screen_setting::Publish(display, holder, record);
            watched = record;
            covered = told;
            told = None;
            if (!guardian_link::SendAll(viewerLink, &guardian_link::watchingByte, 1)) break;
        } else if (byte == guardian_link::restoredByte && watched) {
            screen_setting::Withdraw(display, holder);
            watched.reset();
        } else {
            break;
        }
    }
    if (watched)
        screen_setting::Apply(display, covered == None ? *watched
                                                       : screen_setting::Uncovering(
                                                             screen_setting::Current(display), *watched, covered));
}

// Opens Xlib's connection with a pipe in place of standard error, which takes
// what the connection's failure says (the server's own reason: "Maximum
// number of clients reached", "Authorization required"...).
Display* OpenDisplay(std::string* failure)
{
    int ends[2];
    const bool caught = pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0;
    const int kept = caught ? dup(STDERR_FILENO) : -1;
    if (kept >= 0) dup2(ends[1], STDERR_FILENO);
    Display* display = XOpenDisplay(nullptr);
    if (kept >= 0) {
        dup2(kept, STDERR_FILENO);
        close(kept);
    }
    if (caught) {
        char said[200];
        const ssize_t length = read(ends[0], said, sizeof said - 1);
        *failure = length > 0 ? std::string(said, static_cast<std::size_t>(length)) : std::string();
        while (!failure->empty() && std::isspace(static_cast<unsigned char>(failure->back()))) failure->pop_back();
        close(ends[0]);
        close(ends[1]);
    }
    return display;
}

// Returns why the display named by DISPLAY could not be opened.
std::string WhyNotOpened(const std::string& said)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "DISPLAY is not set";
    return "cannot open display " + std::string(name) + (said.empty() ? "" : ": " + said);
}

}  // namespace

const char* const screen_setting::speaker = "Display guardian";

// The first process only detaches the guardian: the viewer reaps it at once,
// and a new session keeps the terminal's signals and hang-up off the guardian.
int main()
{
    const pid_t guardian = fork();
    if (guardian != 0) return guardian > 0 ? 0 : 1;
    setsid();

    XSetIOErrorHandler(LeaveQuietly);
    std::string said;
    Display* display = OpenDisplay(&said);
    if (!display) {
        std::fprintf(stderr, "Display guardian: %s\n", WhyNotOpened(said).c_str());
        return 1;
    }
    if (!screen_setting::HasCrtcControl(display)) {
        std::fprintf(stderr, "Display guardian: no display with RandR 1.2\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    Window holder = None;
    {
        x_error_trap::Scope trapped(display);
        holder = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                               CWEventMask, &attributes);
    }
    WatchRecords(display, holder);
    XCloseDisplay(display);
    return 0;
}
