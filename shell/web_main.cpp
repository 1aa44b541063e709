// This file is the page's entry point. The browser calls back once per frame,
// and a callback must return for the page to go on, so the loop runs as one
// frame at a time: the messages waiting, then one idle pass.
#include <emscripten.h>

#include "shell/main_loop.h"

namespace {

void EndPage(int code)
{
    emscripten_cancel_main_loop();
    emscripten_force_exit(code);
}

void RunFrame()
{
    LoopPass pass = LoopPass::message;
    while (pass == LoopPass::message) pass = RunLoopPass();
    if (pass == LoopPass::ended) EndPage(ViewerExitCode());
}

}  // namespace

int main()
{
    if (!StartViewer(StartupAnswer::Ask)) {
        EndPage(ViewerExitCode());
        return 0;
    }
    emscripten_set_main_loop(RunFrame, 0, false);
    return 0;
}
