// A display mode changed by the viewer must not outlive it, as on the
// platform where a fullscreen mode is the program's own. The viewer's own
// teardown restores the mode; for every other end (a crash, SIGKILL) a
// guardian process, started before the first change, puts the desktop's
// setting back when this process's end of their socket closes while a
// change is in force (the exchange is in guardian_link.h).
//
// Implemented: starting the guardian (platform/guardian/) on X11 before the
// first change, one guardian for the rest of the process, the desktop's
// record sent to it before each change, and a message that the mode is
// restored once the viewer has restored it; a guardian that dies while a
// change is in force replaced at once, with the same record.
// Left out: other video drivers (their fullscreen modes do not outlive the
// program).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/guardian/guardian_link.h"
#include "platform/program_folder.h"
#include "platform/sdl/sdl_backend.h"

extern char** environ;

using sdl_backend::state;

namespace {

constexpr const char* guardianName = guardian_link::programName;
constexpr int guardianStartMilliseconds = 3000;

// Before anything opens a file: standard streams the viewer was started
// without are opened on /dev/null, so that no descriptor opened later (the
// guardian's link above all) becomes one of them and receives what is meant
// for standard error.
__attribute__((constructor)) void OpenMissingStandardStreams()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
        if (fcntl(stream, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// Processes forked without exec (SDL shows message boxes from one) must not
// keep the guardian waiting after the viewer is gone.
void DropLinkInForkedChild()
{
    if (state.guardianLink >= 0) close(state.guardianLink);
}

// Above the standard streams, whatever happened to them since start-up.
int KeptAboveStandardStreams(int descriptor)
{
    if (descriptor > STDERR_FILENO) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(descriptor);
    return moved;
}

// Next to the viewer's own binary in a build tree, in the libexec folder
// beside an installed one; so neither PATH nor the working directory decides
// what runs.
std::string GuardianPath()
{
    for (const std::string candidate :
         {BesideProgram(guardianName), BesideProgram(std::string(KESTRAVIN_GUARDIAN_FROM_BIN) + "/" + guardianName)})
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

// The guardian's first process detaches it and ends at once.
bool StartGuardian(int guardianEnd)
{
    const std::string path = GuardianPath();
    if (path.empty()) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, guardianEnd, STDIN_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    char* arguments[] = {const_cast<char*>(guardianName), nullptr};
    pid_t started = 0;
    const int failure = posix_spawn(&started, path.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return false;
    int status = 0;
    while (waitpid(started, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Its one byte says the record is noted.
bool GuardianWatching(int link)
{
    pollfd watched{link, POLLIN, 0};
    int ready;
    while ((ready = poll(&watched, 1, guardianStartMilliseconds)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    return ready == 1 && recv(link, &byte, 1, 0) == 1 && byte == guardian_link::watchingByte;
}

int LinkToNewGuardian()
{
    static const bool forkHandlerSet = pthread_atfork(nullptr, nullptr, DropLinkInForkedChild) == 0;
    int ends[2];
    if (!forkHandlerSet || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const bool started = StartGuardian(ends[1]);
    close(ends[1]);
    const int link = KeptAboveStandardStreams(ends[0]);
    if (started && link >= 0) return link;
    if (link >= 0) close(link);
    return -1;
}

bool Watched(const std::vector<std::uint32_t>& record)
{
    return guardian_link::SendRecord(state.guardianLink, record) && GuardianWatching(state.guardianLink);
}

}  // namespace

namespace sdl_backend {

// A guardian gone since the last change is replaced by a new one.
void GuardDesktopMode(const std::vector<std::uint32_t>& record)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (state.guardianLink < 0) state.guardianLink = LinkToNewGuardian();
        if (state.guardianLink >= 0 && Watched(record)) return;
        if (state.guardianLink >= 0) close(state.guardianLink);
        state.guardianLink = -1;
    }
    std::fprintf(stderr, "Cannot start %s: the desktop's display mode comes back only if the viewer ends "
                         "in order\n",
                 guardianName);
}

// A guardian's end closes its link, which then reads as ready.
void KeepDesktopModeGuarded()
{
    if (!state.desktop || state.guardianLink < 0) return;
    pollfd link{state.guardianLink, POLLIN, 0};
    if (poll(&link, 1, 0) != 1) return;
    close(state.guardianLink);
    state.guardianLink = -1;
    GuardDesktopMode(screen_setting::Encode(*state.desktop));
}

void ReleaseDesktopModeGuard()
{
    if (state.guardianLink >= 0) guardian_link::SendAll(state.guardianLink, &guardian_link::restoredByte, 1);
}

}  // namespace sdl_backend
