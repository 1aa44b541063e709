// This file does what the SDL2 backend needs on Wayland beside SDL.
//
// Implemented:
// - the compositor's socket, found as libwayland finds it
// - the compositor's end ends the program with one line on standard error
//   and exit code 1, as Xlib ends it when the X display goes: SDL 2.26 does
//   not notice, and a buffer swap then spins on the dead connection
// - boxes of a Wayland session shown through it: SDL tries its X11 box
//   first wherever DISPLAY is set, and shows it on that X display
// Left out:
// - a compositor that restarts: the program ends with the first one
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

using sdl_backend::DisplayKind;
using sdl_backend::state;

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The socket's path is kept for the one line said at the end.
std::string watchedSocket;
// Our connection to the compositor is open once watching.
int watched = -1;

// The compositor sends nothing on a connection that asks nothing, so a
// hang-up is all poll can report; `wait` -1 blocks until then.
void EndIfCompositorGone(int wait)
{
    pollfd connection{watched, 0, 0};
    int ready;
    while ((ready = poll(&connection, 1, wait)) < 0 && errno == EINTR) {
    }
    if (ready <= 0) return;
    std::fprintf(stderr, "Lost the display: the Wayland compositor at %s went away\n", watchedSocket.c_str());
    _exit(1);
}

void* EndWithCompositor(void*)
{
    EndIfCompositorGone(-1);
    return nullptr;
}

// Opens a connection of our own, never spoken on, which the compositor closes
// as it ends, whichever of SDL's connections (each F1 makes one) is open then.
int ConnectToCompositor(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) return -1;
    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return connection;
    close(connection);
    return -1;
}

// Returns whether SDL will take Wayland: the first X11 or Wayland driver among
// those the user named is Wayland's, or, with none named, X11 cannot start
// (SDL tries X11 first) and a compositor's socket is there.
bool WaylandComesFirst()
{
    const std::string named = Environment("SDL_VIDEODRIVER");
    if (named.empty()) return !sdl_backend::XDisplayOpens() && !sdl_backend::WaylandSocketPath().empty();
    for (std::size_t start = 0; start <= named.size();) {
        const std::size_t end = std::min(named.find(',', start), named.size());
        const DisplayKind kind = sdl_backend::KindOfDriver(named.substr(start, end - start));
        if (kind != DisplayKind::other) return kind == DisplayKind::wayland;
        start = end + 1;
    }
    return false;
}

}  // namespace

namespace sdl_backend {

std::string WaylandSocketPath()
{
    const std::string named = Environment("WAYLAND_DISPLAY");
    const std::string socket = named.empty() ? "wayland-0" : named;
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (socket[0] != '/' && runtime.empty()) return {};
    const std::string path = socket[0] == '/' ? socket : runtime + "/" + socket;
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) ? path : std::string();
}

bool OnWayland()
{
    if (state.display == DisplayKind::none) return WaylandComesFirst();
    return state.display == DisplayKind::wayland;
}

void WatchCompositor()
{
    if (watched >= 0) return;
    watchedSocket = WaylandSocketPath();
    const int connection = watchedSocket.empty() ? -1 : ConnectToCompositor(watchedSocket);
    if (connection < 0) return;
    watched = connection;
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, EndWithCompositor, nullptr) != 0) {
        close(connection);
        watched = -1;
        return;
    }
    pthread_detach(watcher);
}

int ShowSdlBox(const SDL_MessageBoxData& box, int* answer)
{
    if (!OnWayland()) return SDL_ShowMessageBox(&box, answer);
    WatchCompositor();
    const std::string display = Environment("DISPLAY");
    if (!display.empty()) unsetenv("DISPLAY");
    const int shown = SDL_ShowMessageBox(&box, answer);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // A box that ended with the compositor is no answer of the user's.
    if (watched >= 0) EndIfCompositorGone(0);
    return shown;
}

}  // namespace sdl_backend
