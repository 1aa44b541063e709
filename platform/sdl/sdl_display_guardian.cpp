// This file keeps a display mode changed by the viewer from outliving it, as
// on the platform where a fullscreen mode is the program's own. The viewer's
// own teardown restores the mode; for every other end (a crash, SIGKILL) a
// guardian process, started before the first change, puts the desktop's
// setting back when this process's end of their socket closes while a change
// is in force (the exchange is in guardian_link.h).
//
// Implemented: starting the guardian (platform/guardian/) on X11 before the
// first change, one guardian for the rest of the process, the desktop's
// record sent to it before each change, and a message that the mode is
// restored once the viewer has restored it; a guardian that dies while a
// change is in force replaced at once, with the same record, by a thread
// that watches the link meanwhile.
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

// Returns the descriptor moved above the standard streams, whatever happened
// to them since start-up.
int KeptAboveStandardStreams(int descriptor)
{
    if (descriptor > STDERR_FILENO) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(descriptor);
    return moved;
}

// Returns the guardian's path: next to the viewer's own binary in a build
// tree, in the libexec folder beside an installed one, so that neither PATH
// nor the working directory decides what runs.
std::string GuardianPath()
{
    for (std::string candidate : {BesideProgram(guardianName),
                                  BesideProgram(std::string(KESTRAVIN_GUARDIAN_FROM_BIN) + "/" + guardianName)})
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
    // The guardian is started from the watching thread too, which blocks
    // every signal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* arguments[] = {const_cast<char*>(guardianName), nullptr};
    pid_t started = 0;
    const int failure = posix_spawn(&started, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) return false;
    int status = 0;
    while (waitpid(started, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns whether the guardian's one byte says the record is noted.
bool GuardianWatching(int link)
{
    pollfd watched{link, POLLIN, 0};
    int ready;
    while ((ready = poll(&watched, 1, guardianStartMilliseconds)) < 0 && errno == EINTR) {
    }
    char byte = 0;
    return ready == 1 && recv(link, &byte, 1, 0) == 1 && byte == guardian_link::watchingByte;
}

// The record waits in the link before the guardian starts, so that a viewer
// killed while it starts still leaves the guardian the record to put back.
int LinkToNewGuardian(const std::vector<std::uint32_t>& record)
{
    static const bool forkHandlerSet = pthread_atfork(nullptr, nullptr, DropLinkInForkedChild) == 0;
    int ends[2];
    if (!forkHandlerSet || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const bool started = guardian_link::SendRecord(ends[0], record, state.guardedCrtc) && StartGuardian(ends[1]);
    close(ends[1]);
    const int link = KeptAboveStandardStreams(ends[0]);
    if (started && link >= 0) return link;
    if (link >= 0) close(link);
    return -1;
}

// A guardian gone since the last change is replaced by a new one.
bool LinkWatching(const std::vector<std::uint32_t>& record)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool newGuardian = state.guardianLink < 0;
        if (newGuardian) state.guardianLink = LinkToNewGuardian(record);
        const bool sent = state.guardianLink >= 0 &&
                          (newGuardian || guardian_link::SendRecord(state.guardianLink, record, state.guardedCrtc));
        if (sent && GuardianWatching(state.guardianLink)) return true;
        if (state.guardianLink >= 0) close(state.guardianLink);
        state.guardianLink = -1;
    }
    std::fprintf(stderr,
                 "Cannot start %s: the desktop's display mode comes back only if the viewer ends "
                 "in order\n",
                 guardianName);
    return false;
}

// Runs while a record is watched, on a thread of its own so that a modal box
// does not hold it up. When the guardian's end closes its link, which then
// reads as ready, a new guardian gets the same record at once. A byte on the
// stop pipe ends the thread.
void* KeepWatched(void*)
{
    pollfd watched[] = {{state.guardianLink, POLLIN, 0}, {state.watchingStop[0], POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (watched[1].revents) return nullptr;
        close(state.guardianLink);
        state.guardianLink = -1;
        if (!LinkWatching(state.guardedRecord)) return nullptr;
        watched[0].fd = state.guardianLink;
    }
}

void StartWatching(const std::vector<std::uint32_t>& record)
{
    if (state.watchingStop[0] < 0 && pipe2(state.watchingStop, O_CLOEXEC) != 0) return;
    state.guardedRecord = record;
    sigset_t all;
    sigset_t kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    state.watching = pthread_create(&state.watcher, nullptr, KeepWatched, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
}

void StopWatching()
{
    if (!state.watching) return;
    const char stop = 0;
    char stopped = 0;
    while (write(state.watchingStop[1], &stop, 1) < 0 && errno == EINTR) {
    }
    pthread_join(state.watcher, nullptr);
    while (read(state.watchingStop[0], &stopped, 1) < 0 && errno == EINTR) {
    }
    state.watching = false;
}

}  // namespace

namespace sdl_backend {

void GuardDesktopMode(const std::vector<std::uint32_t>& record, RRCrtc covered)
{
    StopWatching();
    // The watching thread reads the covered CRTC, so it changes only once
    // that thread has stopped.
    state.guardedCrtc = static_cast<std::uint32_t>(covered);
    if (LinkWatching(record)) StartWatching(record);
}

void ReleaseDesktopModeGuard()
{
    StopWatching();
    if (state.guardianLink >= 0) guardian_link::SendAll(state.guardianLink, &guardian_link::restoredByte, 1);
}

}  // namespace sdl_backend
