/* This library is preloaded into a program on SDL2 (LD_PRELOAD) to watch it
   from outside: the frames it presents, the key presses and focus reports
   SDL hands it, and the time its message boxes wait for an answer. Everything is chosen
   through the environment:

   FRAME_PROBE_COUNTERS  a file of struct ProbeCounters, kept up to date in
                         shared memory, for a test to read at any time;
   FRAME_PROBE_SIZE      WIDTHxHEIGHT: only frames of exactly that size count
                         (without it, every frame);
   FRAME_PROBE_FIRST     written at the first frame: its time and the box wait;
   FRAME_PROBE_OUT       written at exit: the box wait, the frame count, and
                         the time of each frame;
   FRAME_PROBE_SWITCHES  a line for each frame into another window than the
                         frame before, or after that window was destroyed:
                         the times of that frame and of this;
   FRAME_PROBE_SCRIPT    steps by frame number, apart by spaces: "N+KEY" and
                         "N-KEY" press and release KEY (SDL's name of it)
                         right after the Nth frame is presented, so that the
                         passes from frame N+1 on see it; "N=read" reads the
                         Nth frame back just before it is presented, as RGBA
                         rows from the bottom up, into the file frame-N.rgba
                         of the folder FRAME_PROBE_READS.

   A frame is presented when SDL_GL_SwapWindow returns, on X11 and Wayland
   alike. Times are CLOCK_MONOTONIC seconds. */
#define _GNU_SOURCE
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* A test reads the counters in this layout: little-endian 64-bit fields, in
   this order. */
struct ProbeCounters {
    uint64_t frames;
    uint64_t keyDowns;
    uint64_t framesAtLastKeyDown;
    uint64_t keyUps;
    uint64_t framesAtLastKeyUp;
    uint64_t focusReports;
    /* This is the X window of the last focus gain, 0 once it lost it. */
    uint64_t focusedWindow;
};

enum { maxStamps = 1 << 20 };
static double stamps[maxStamps];
static uint64_t presents;
static int boxDepth;
static double boxWait;
static int forkedChild;
static struct ProbeCounters* shared;
static int frameWidth = -1, frameHeight = -1;

static double Now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

/* Returns the counters, set up on first use: they may be needed before any
   constructor of a library loaded later has run. */
static struct ProbeCounters* Counters(void)
{
    static int opened;
    if (opened) return shared;
    opened = 1;
    const char* path = getenv("FRAME_PROBE_COUNTERS");
    int file = path ? open(path, O_RDWR | O_CREAT, 0600) : -1;
    if (file < 0) return NULL;
    if (ftruncate(file, sizeof *shared) == 0) {
        void* memory = mmap(NULL, sizeof *shared, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        if (memory != MAP_FAILED) shared = memory;
    }
    close(file);
    return shared;
}

static int IsFrame(int width, int height)
{
    if (frameWidth < 0) {
        const char* size = getenv("FRAME_PROBE_SIZE");
        if (!size || sscanf(size, "%dx%d", &frameWidth, &frameHeight) != 2) frameWidth = frameHeight = 0;
    }
    return frameWidth == 0 || (width == frameWidth && height == frameHeight);
}

/* The first frame is announced at once, so that a script need not wait for
   the exit to know the program is drawing. */
static void AnnounceFirstPresent(double when)
{
    const char* path = getenv("FRAME_PROBE_FIRST");
    FILE* file = path ? fopen(path, "w") : NULL;
    if (!file) return;
    fprintf(file, "%.9f %.9f\n", when, boxWait);
    fclose(file);
}

/* A frame into another window than the last one, or into any window once
   the last one is destroyed, ends an F1 switch: the pause from the old
   window's last frame to the new one's first is noted at once. Windows are
   told apart by their X window (SDL can keep its window record and id while
   it makes a new X window); elsewhere SDL's ids start again when its video
   does, hence the destruction. */
static uint64_t lastWindow;
static int lastWindowGone;

static void NoteSwitch(uint64_t window, double when)
{
    static double lastPresent;
    const char* path = getenv("FRAME_PROBE_SWITCHES");
    FILE* file = path && lastWindow && (window != lastWindow || lastWindowGone) ? fopen(path, "a") : NULL;
    if (file) {
        fprintf(file, "%.9f %.9f\n", lastPresent, when);
        fclose(file);
    }
    lastWindow = window;
    lastWindowGone = 0;
    lastPresent = when;
}

static void NotePresent(uint64_t window, int width, int height)
{
    if (forkedChild || !IsFrame(width, height)) return;
    double when = Now();
    if (presents == 0) AnnounceFirstPresent(when);
    NoteSwitch(window, when);
    if (presents < maxStamps) stamps[presents] = when;
    ++presents;
    if (Counters()) __atomic_store_n(&shared->frames, presents, __ATOMIC_RELEASE);
}

__attribute__((destructor)) static void WriteStamps(void)
{
    const char* path = getenv("FRAME_PROBE_OUT");
    FILE* file = path && !forkedChild ? fopen(path, "w") : NULL;
    if (!file) return;
    fprintf(file, "%.9f %llu\n", boxWait, (unsigned long long)presents);
    for (uint64_t i = 0; i < presents && i < maxStamps; ++i) fprintf(file, "%.9f\n", stamps[i]);
    fclose(file);
}

/* The script's steps are kept in the order given. */
enum { maxSteps = 256 };
static struct Step {
    uint64_t frame;
    /* The action is '+', '-' or '='. */
    char action;
    char key[32];
} steps[maxSteps];
static int stepCount = -1;

static void ReadScript(void)
{
    stepCount = 0;
    const char* script = getenv("FRAME_PROBE_SCRIPT");
    int used = 0;
    struct Step step;
    while (script && stepCount < maxSteps &&
           sscanf(script, " %llu%c%31s%n", (unsigned long long*)&step.frame, &step.action, step.key, &used) == 3) {
        steps[stepCount++] = step;
        script += used;
    }
}

/* This looks up the next definition of a wrapped function, once. */
#define NEXT(name)                   \
    static __typeof__(&(name)) next; \
    if (!next) *(void**)(&next) = dlsym(RTLD_NEXT, #name)

/* SDL's own functions are looked up too, so that the probe also loads into
   a program without SDL (xtrace, say). */
static void DrawableSize(SDL_Window* window, int* width, int* height)
{
    NEXT(SDL_GL_GetDrawableSize);
    next(window, width, height);
}

static Uint32 WindowId(SDL_Window* window)
{
    NEXT(SDL_GetWindowID);
    return next(window);
}

static SDL_Window* WindowFromId(Uint32 id)
{
    NEXT(SDL_GetWindowFromID);
    return next(id);
}

/* Returns, on X11, the window's own id, which a test finds by the window's
   name; elsewhere SDL's id of it. */
static uint64_t PlatformWindow(SDL_Window* window)
{
    NEXT(SDL_GetWindowWMInfo);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && next(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
    return window ? WindowId(window) : 0;
}

void SDL_DestroyWindow(SDL_Window* window)
{
    NEXT(SDL_DestroyWindow);
    if (window && PlatformWindow(window) == lastWindow) lastWindowGone = 1;
    next(window);
}

/* GL comes from the program's own libraries. */
static void ReadFrame(uint64_t frame, int width, int height)
{
    static void (*readPixels)(int, int, int, int, unsigned, unsigned, void*);
    if (!readPixels) *(void**)(&readPixels) = dlsym(RTLD_DEFAULT, "glReadPixels");
    const char* folder = getenv("FRAME_PROBE_READS");
    if (!readPixels || !folder) return;
    unsigned char* pixels = malloc((size_t)width * height * 4);
    if (!pixels) return;
    readPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels);
    char path[4096];
    snprintf(path, sizeof path, "%s/frame-%llu.rgba", folder, (unsigned long long)frame);
    FILE* file = fopen(path, "wb");
    if (file) {
        fwrite(pixels, 4, (size_t)width * height, file);
        fclose(file);
    }
    free(pixels);
}

static void PressKey(SDL_Window* window, const char* name, int down)
{
    NEXT(SDL_PushEvent);
    static __typeof__(&SDL_GetKeyFromName) keyFromName;
    static __typeof__(&SDL_GetScancodeFromKey) scancodeFromKey;
    if (!keyFromName) *(void**)(&keyFromName) = dlsym(RTLD_DEFAULT, "SDL_GetKeyFromName");
    if (!scancodeFromKey) *(void**)(&scancodeFromKey) = dlsym(RTLD_DEFAULT, "SDL_GetScancodeFromKey");
    SDL_Event event;
    memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.windowID = WindowId(window);
    event.key.keysym.sym = keyFromName(name);
    event.key.keysym.scancode = scancodeFromKey(event.key.keysym.sym);
    next(&event);
}

/* Runs the steps of the frame about to be presented (reads) or just
   presented (keys). */
static void RunSteps(SDL_Window* window, uint64_t frame, int width, int height, int presented)
{
    if (stepCount < 0) ReadScript();
    for (int i = 0; i < stepCount; ++i) {
        if (steps[i].frame != frame) continue;
        if (!presented && steps[i].action == '=') ReadFrame(frame, width, height);
        if (presented && steps[i].action != '=') PressKey(window, steps[i].key, steps[i].action == '+');
    }
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    NEXT(SDL_GL_SwapWindow);
    int width = 0, height = 0;
    DrawableSize(window, &width, &height);
    const int counted = !forkedChild && IsFrame(width, height);
    if (counted) RunSteps(window, presents + 1, width, height, 0);
    next(window);
    NotePresent(PlatformWindow(window), width, height);
    if (counted) RunSteps(window, presents, width, height, 1);
}

/* Counts what the program is handed: a test waits for these before it types
   on. */
static void NoteEvent(const SDL_Event* event)
{
    if (!Counters()) return;
    if (event->type == SDL_KEYDOWN) {
        __atomic_store_n(&shared->framesAtLastKeyDown, presents, __ATOMIC_RELEASE);
        __atomic_add_fetch(&shared->keyDowns, 1, __ATOMIC_RELEASE);
    } else if (event->type == SDL_KEYUP) {
        __atomic_store_n(&shared->framesAtLastKeyUp, presents, __ATOMIC_RELEASE);
        __atomic_add_fetch(&shared->keyUps, 1, __ATOMIC_RELEASE);
    } else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        const uint64_t focused = PlatformWindow(WindowFromId(event->window.windowID));
        __atomic_store_n(&shared->focusedWindow, focused, __ATOMIC_RELEASE);
        __atomic_add_fetch(&shared->focusReports, 1, __ATOMIC_RELEASE);
    } else if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        /* A late report of a window that has gone leaves the new one focused. */
        uint64_t lost = PlatformWindow(WindowFromId(event->window.windowID));
        __atomic_compare_exchange_n(&shared->focusedWindow, &lost, 0, 0, __ATOMIC_RELEASE, __ATOMIC_RELAXED);
        __atomic_add_fetch(&shared->focusReports, 1, __ATOMIC_RELEASE);
    }
}

int SDL_PollEvent(SDL_Event* event)
{
    NEXT(SDL_PollEvent);
    int taken = next(event);
    if (taken && event && !forkedChild) NoteEvent(event);
    return taken;
}

/* SDL shows a box in a child process of its own. What the box call does
   before the fork (loading the X libraries, say) is start-up work that a
   program without a box does too; from the fork on it is the box, waiting
   for its answer. */
static double boxForked;

pid_t fork(void)
{
    NEXT(fork);
    pid_t child = next();
    if (child == 0)
        forkedChild = 1;
    else if (boxDepth > 0 && boxForked == 0)
        boxForked = Now();
    return child;
}

static void EnterBox(void)
{
    if (boxDepth++ == 0) boxForked = 0;
}

static void LeaveBox(void)
{
    if (--boxDepth == 0 && boxForked > 0) boxWait += Now() - boxForked;
}

int SDL_ShowMessageBox(const SDL_MessageBoxData* data, int* button)
{
    NEXT(SDL_ShowMessageBox);
    EnterBox();
    int result = next(data, button);
    LeaveBox();
    return result;
}

int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* text, SDL_Window* window)
{
    NEXT(SDL_ShowSimpleMessageBox);
    EnterBox();
    int result = next(flags, title, text, window);
    LeaveBox();
    return result;
}
