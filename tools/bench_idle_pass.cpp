// This benchmark measures the cost of one idle pass of the main loop without
// its frame: the empty message poll, ApplyControls and the F1 check, on the
// headless platform with a real window and context built from img/. Every
// allocation the pass makes on this thread is counted through the replaced
// malloc family; a pass that allocates reports an error instead of a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>

#include "platform/headless/headless.h"
#include "scene/controls.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void NoteAllocation()
{
    if (countingAllocations) ++allocationCount;
}

}  // namespace

// operator new takes its memory from malloc, so these see C++ allocations too.
extern "C" void* malloc(std::size_t size)
{
    NoteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    NoteAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    NoteAllocation();
    return __libc_realloc(block, size);
}

namespace {

// Runs the loop's idle pass minus DrawFrame and SwapBuffers.
void RunIdlePassWithoutFrame()
{
    MSG message;
    benchmark::DoNotOptimize(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    ApplyControls();
    benchmark::DoNotOptimize(keyDown[VK_F1]);
}

bool BuildHeadlessViewer()
{
    headless::Reset();
    ResetViewerState();
    headless::SetIdlePassLimit(INT_MAX);
    return chdir(KESTRAVIN_SOURCE_DIR) == 0 &&
           CreateViewerWindow(windowTitle, displayWidth, displayHeight, displayBits, false);
}

// The argument says which keys are held during the passes: none, or the camera
// keys, which move the camera every pass.
void BM_IdlePassWithoutFrame(benchmark::State& state)
{
    if (!BuildHeadlessViewer()) {
        state.SkipWithError("the headless viewer could not be built");
        return;
    }
    if (state.range(0) == 1) {
        for (WPARAM key : {VK_LEFT, VK_UP, static_cast<WPARAM>('A')}) keyDown[key] = true;
    }
    // The latches and first-use work settle in this pass.
    RunIdlePassWithoutFrame();

    allocationCount = 0;
    countingAllocations = true;
    for ([[maybe_unused]] auto _ : state) RunIdlePassWithoutFrame();
    countingAllocations = false;

    state.counters["allocations_per_pass"] =
        benchmark::Counter(static_cast<double>(allocationCount), benchmark::Counter::kAvgIterations);
    if (allocationCount != 0) state.SkipWithError("the idle pass allocates");
    DestroyViewerWindow();
    headless::Reset();
}
BENCHMARK(BM_IdlePassWithoutFrame)->ArgName("camera_keys_held")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
