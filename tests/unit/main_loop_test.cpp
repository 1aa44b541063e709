// These tests run the whole program on the headless platform: the start-up
// question, the loop, the idle passes, F1 and the exit codes.
#include <GL/gl.h>

#include "shell/main_loop.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Runs `step` before the idle pass of that number; ends the program with a
// close request before pass `closeAt` unless the script ends it first.
void Script(int closeAt, std::function<void(int)> step = {})
{
    // The callback outlives this call, so it copies the step and the number. A closeAt of -1
    // matches no pass and leaves the ending to the script. The step goes first, so its messages
    // are queued ahead of the close request.
    headless::OnQueueEmpty([=](int pass) {
        if (step) step(pass);
        if (pass == closeAt) headless::QueueMessage(WM_CLOSE);
    });
}

class MainLoopTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        InstallAllTextures();
        // Scripts with a closeAt of -1 queue no close request and depend on the program ending by
        // itself.
        headless::SetIdlePassLimit(1000);
    }
};

TEST_F(MainLoopTest, StartupQuestionIsAskedOnceWithoutOwner)
{
    // Closing before pass 0 is enough, because the question comes before the loop.
    Script(0);
    RunViewer();
    // Indexing with at() throws if no question was asked, so the test fails there instead of
    // reading past the end.
    const auto& question = headless::MessageBoxes().at(0);
    EXPECT_EQ(question.text, "Would You Like To Run In Fullscreen Mode?");
    EXPECT_EQ(question.caption, "Start FullScreen?");
    EXPECT_EQ(question.type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(question.owned);
    EXPECT_EQ(headless::MessageBoxes().size(), 1u);
}

TEST_F(MainLoopTest, AnswersChooseTheDisplayMode)
{
    struct Case {
        int answer;
        bool fullscreenWindow;
    };
    // IDOK stands for an answer that is neither Yes nor No, and it must lead to fullscreen like
    // Yes.
    for (Case c : {Case{IDYES, true}, Case{IDNO, false}, Case{IDOK, true}}) {
        SCOPED_TRACE(c.answer);
        // Each case is a complete run of the program, so the platform's record and the viewer's
        // globals have to start afresh.
        headless::Reset();
        ResetViewerState();
        headless::QueueMessageBoxAnswer(c.answer);
        bool modeChangedWhileRunning = false;
        // The mode must be sampled during the run, since the program restores the display before
        // it returns and the check afterwards expects false for every answer.
        Script(1, [&](int) { modeChangedWhileRunning = headless::DisplayModeChanged(); });
        EXPECT_EQ(RunViewer(), 0);
        EXPECT_EQ(modeChangedWhileRunning, c.fullscreenWindow);
        EXPECT_FALSE(headless::DisplayModeChanged());
    }
}

TEST_F(MainLoopTest, CloseRequestEndsWithZeroAfterTheTeardown)
{
    Script(3);
    EXPECT_EQ(RunViewer(), 0);
    // The request arrives before pass 3, so passes 0, 1 and 2 have drawn.
    EXPECT_EQ(headless::SwapCount(), 3);
    EXPECT_EQ(headless::CalledFunctions().back(), "UnregisterClassA");
    EXPECT_FALSE(headless::WindowExists());
    EXPECT_EQ(renderContext, nullptr);
}

TEST_F(MainLoopTest, EscapeEndsWithItsKeyCodeAndDrawsNothingMore)
{
    Script(-1, [](int pass) {
        if (pass == 2) headless::QueueKeyDown(VK_ESCAPE);
    });
    // The exit code is the wParam of the last message taken, which is 27 for Escape. The key goes
    // down before pass 2, so only passes 0 and 1 swap.
    EXPECT_EQ(RunViewer(), 27);
    EXPECT_EQ(headless::SwapCount(), 2);
    EXPECT_FALSE(headless::WindowExists());
}

TEST_F(MainLoopTest, ControlsStillRunInThePassThatEscapeEnds)
{
    Script(-1, [](int pass) {
        if (pass == 1) {
            headless::QueueKeyDown(VK_LEFT);
            headless::QueueKeyDown(VK_ESCAPE);
        }
    });
    EXPECT_EQ(RunViewer(), 27);
    EXPECT_EQ(headless::SwapCount(), 1);
    // One step from 0 is computed in double and then narrowed to float. Only pass 0 has drawn, so
    // the step comes from the pass that drew nothing.
    EXPECT_EQ(cameraYaw, static_cast<float>(0.0 - 0.6));
}

TEST_F(MainLoopTest, MinimisedWindowDrawsNothingAndIgnoresEscape)
{
    // The value -1 cannot be a swap count, so it would show that pass 10 was never reached.
    int swapsWhileMinimised = -1;
    Script(-1, [&](int pass) {
        if (pass == 1) headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
        // Escape goes down while the window is minimised and is never released, so it is still
        // held when the restore comes before pass 10.
        if (pass == 2) headless::QueueKeyDown(VK_ESCAPE);
        if (pass == 10) {
            swapsWhileMinimised = headless::SwapCount();
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0));
        }
    });
    // Escape ends the loop in the first pass after the restore, whose message
    // was the last one taken.
    EXPECT_EQ(RunViewer(), WA_ACTIVE);
    EXPECT_EQ(swapsWhileMinimised, 1);
    EXPECT_EQ(headless::SwapCount(), 1);
    // Passes 0 to 10 make eleven, and the last of them ends the loop without a swap.
    EXPECT_EQ(headless::IdlePassCount(), 11);
}

TEST_F(MainLoopTest, TappedKeyBetweenIdlePassesIsNeverSeen)
{
    // Both messages are taken before pass 1, so the key is up again by the time the pass looks at
    // it.
    Script(3, [](int pass) {
        if (pass == 1) {
            headless::QueueKeyDown(VK_ESCAPE);
            headless::QueueKeyUp(VK_ESCAPE);
        }
    });
    EXPECT_EQ(RunViewer(), 0);
    EXPECT_EQ(headless::SwapCount(), 3);
}

TEST_F(MainLoopTest, OneF1KeyDownGivesExactlyOneSwitchIntoAFreshContext)
{
    headless::QueueMessageBoxAnswer(IDNO);
    // Values other than the start ones show that building the window again does not reset the
    // scene.
    cameraZ = -2.5f;
    spinAngle = 90.0f;
    GLuint firstGroundTexture = 0;
    bool freshState = false;
    Script(8, [&](int pass) {
        if (pass == 1) {
            // The name is read while the first context still exists, to show that it had its
            // textures too.
            firstGroundTexture = textureIds[0];
            // Fog and blending are enabled directly in GL, not through keys, so finding them off
            // later means that the context is new.
            glEnable(GL_FOG);
            glEnable(GL_BLEND);
            // F1 is held from here on, with no key-up.
            headless::QueueKeyDown(VK_F1);
        }
        // The switch happens in pass 1, so by pass 3 the script sees the second context.
        if (pass == 3)
            freshState = !glIsEnabled(GL_FOG) && !glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST) &&
                         glIsTexture(textureIds[0]);
    });
    EXPECT_EQ(RunViewer(), 0);
    // One creation is the start and the other the switch. Had F1 stayed down in the key table, the
    // passes up to the close before pass 8 would have switched again.
    EXPECT_EQ(CallCount("CreateWindowExA"), 2);
    EXPECT_EQ(CallCount("wglCreateContext"), 2);
    EXPECT_EQ(CallCount("DestroyWindow"), 2);
    EXPECT_EQ(CallCount("ChangeDisplaySettingsA"), 2);  // into fullscreen, back at the end
    EXPECT_TRUE(fullscreen);
    EXPECT_TRUE(freshState);
    EXPECT_NE(firstGroundTexture, 0u);
    EXPECT_EQ(cameraZ, -2.5f);
    // The angle may grow while passes are drawn, so only a fall below its starting value counts as
    // a reset.
    EXPECT_GE(spinAngle, 90.0f);
    EXPECT_FALSE(keyDown[VK_F1]);
}

TEST_F(MainLoopTest, RestoredContextIsMadeAnewInTheSameWindowAsAfterF1)
{
    headless::QueueMessageBoxAnswer(IDYES);
    cameraZ = -2.5f;
    bool freshState = false;
    Script(8, [&](int pass) {
        if (pass == 1) {
            glEnable(GL_FOG);
            glEnable(GL_BLEND);
            headless::QueueMessage(WM_GLCONTEXTRESTORED);
        }
        // The viewport belongs to the context, so a new one in an unchanged window needs it set
        // again. The check in pass 3 expects the full display size.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (pass == 3)
            freshState = !glIsEnabled(GL_FOG) && !glIsEnabled(GL_BLEND) && glIsEnabled(GL_DEPTH_TEST) &&
                         glIsTexture(textureIds[0]) && viewport[2] == displayWidth && viewport[3] == displayHeight;
    });
    EXPECT_EQ(RunViewer(), 0);
    // One window with two contexts is what sets this path apart from F1, which makes both anew.
    EXPECT_EQ(CallCount("CreateWindowExA"), 1);
    EXPECT_EQ(CallCount("wglCreateContext"), 2);
    EXPECT_EQ(CallCount("wglDeleteContext"), 2);
    EXPECT_EQ(CallCount("ChangeDisplaySettingsA"), 2);  // into fullscreen at the start, back at the end
    EXPECT_TRUE(freshState);
    EXPECT_EQ(cameraZ, -2.5f);
}

TEST_F(MainLoopTest, F1SwitchesAlsoWhileMinimisedAndInTheEscapePass)
{
    Script(-1, [](int pass) {
        if (pass == 1) {
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
            headless::QueueKeyDown(VK_F1);
        }
        // The restore comes first so that Escape counts again. F1 goes down in the same pass and
        // must still switch before the program ends.
        if (pass == 3) {
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0));
            headless::QueueKeyDown(VK_ESCAPE);
            headless::QueueKeyDown(VK_F1);
        }
    });
    // The F1 key-down was the last message taken; it has no character.
    EXPECT_EQ(RunViewer(), static_cast<int>(VK_F1));
    // The three windows are the one at the start, the one from pass 1 while minimised and the one
    // from the Escape pass.
    EXPECT_EQ(CallCount("CreateWindowExA"), 3);
    EXPECT_EQ(CallCount("DestroyWindow"), 3);
    EXPECT_FALSE(headless::WindowExists());
}

TEST_F(MainLoopTest, FailedCreationEndsWithOne)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each arrangement runs after the reset, which would otherwise discard the answers, failures
    // and script it sets up.
    const Case cases[] = {
        {"window", [] { headless::FailCall("CreateWindowExA"); }},
        {"refused mode, then No",
         [] {
             // The answers are used in order: Yes asks for fullscreen, and No answers the question
             // that follows the refused mode and ends the program.
             headless::QueueMessageBoxAnswer(IDYES);
             headless::FailCall("ChangeDisplaySettingsA");
             headless::QueueMessageBoxAnswer(IDNO);
         }},
        {"on F1",
         [] {
             Script(-1, [](int pass) {
                 if (pass == 1) {
                     // The failure is set up only before pass 1, after the start has made its own
                     // GetDC call, so it strikes the window that F1 builds.
                     headless::FailCall("GetDC");
                     headless::QueueKeyDown(VK_F1);
                 }
             });
         }},
        {"on a restored context",
         [] {
             Script(-1, [](int pass) {
                 if (pass == 1) {
                     // The first context already exists here, so it is the replacement that fails,
                     // and the window that is still open has to go as well.
                     headless::FailCall("wglCreateContext");
                     headless::QueueMessage(WM_GLCONTEXTRESTORED);
                 }
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        ResetViewerState();
        c.arrange();
        // The code 1 sets a failed creation apart from a normal close, which gives 0.
        EXPECT_EQ(RunViewer(), 1);
        EXPECT_FALSE(headless::WindowExists());
    }
}

}  // namespace
