// These tests build and tear down the display window on the headless platform.
#include <GL/gl.h>

#include <algorithm>

#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// A missing name gives the size of the list, which is never less than another index. An EXPECT_LT
// with the missing name on its left therefore fails, as it should.
std::ptrdiff_t IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) - names.begin();
}

std::ptrdiff_t CountOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::count(names.begin(), names.end(), name);
}

// The fragment has to lie within one log entry; it cannot match across two calls.
bool LogHas(const std::string& fragment)
{
    const auto& log = headless::CallLog();
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& entry) { return entry.find(fragment) != std::string::npos; });
}

// One row names the platform call made to fail, the exact text of the box expected for it, and
// whether creation had got far enough to need a teardown.
struct CreationFailure {
    // An empty call means that no texture can be loaded.
    const char* failingCall;
    const char* message;
    bool tornDown;
};

// The row without a failing call still needs a name, since GoogleTest rejects empty parameter
// names.
std::string StepName(const char* failingCall) { return *failingCall ? failingCall : "InitRenderState"; }

// GoogleTest finds this by argument-dependent lookup; without it, a failure would show the
// parameter as raw bytes.
void PrintTo(const CreationFailure& failure, std::ostream* out) { *out << StepName(failure.failingCall); }

class CreationFailureTest : public ViewerTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, ReportsItsStepAfterTheTeardownItNeeds)
{
    const CreationFailure& failure = GetParam();
    for (bool requestFullscreen : {false, true}) {
        SCOPED_TRACE(requestFullscreen ? "fullscreen" : "windowed");
        // SetUp has prepared only the first pass. The second needs a clean start too, or the box
        // of the first would still be counted below.
        headless::Reset();
        ResetViewerState();
        // For the row with an empty call nothing is installed, so the scratch img/ stays empty and
        // creation gets as far as loading textures before it fails.
        if (*failure.failingCall) {
            InstallAllTextures();
            headless::FailCall(failure.failingCall);
        }

        EXPECT_FALSE(CreateViewerWindow(windowTitle, 1024, 768, 16, requestFullscreen));

        ASSERT_EQ(headless::MessageBoxes().size(), 1u);
        const auto& box = headless::MessageBoxes()[0];
        EXPECT_EQ(box.text, failure.message);
        EXPECT_EQ(box.caption, "ERROR");
        EXPECT_EQ(box.type, MB_OK | MB_ICONEXCLAMATION);
        // No window exists when the box is shown: it was either not created yet or already
        // destroyed.
        EXPECT_FALSE(box.owned);

        auto calls = headless::CalledFunctions();
        if (failure.tornDown) {
            // The class is the last thing teardown gives up, so finding it before the box shows
            // that the cleanup was over when the user was told. If it was not unregistered at all,
            // its index is the list's size and the check fails.
            EXPECT_LT(IndexOf(calls, "UnregisterClassA"), IndexOf(calls, "MessageBoxA"));
            EXPECT_EQ(windowHandle, nullptr);
            EXPECT_EQ(deviceContext, nullptr);
            EXPECT_EQ(renderContext, nullptr);
            EXPECT_FALSE(headless::WindowExists());
            EXPECT_FALSE(headless::ContextCurrent());
            // This and the cursor check matter in the fullscreen pass, where the mode has been
            // switched before the step fails.
            EXPECT_FALSE(headless::DisplayModeChanged());
            EXPECT_TRUE(headless::CursorVisible());
        } else {
            // Registering the class comes before the mode switch, so a failure there leaves
            // nothing to undo, even when fullscreen was requested.
            EXPECT_EQ(CountOf(calls, "UnregisterClassA"), 0);
            EXPECT_EQ(CountOf(calls, "ChangeDisplaySettingsA"), 0);
        }
    }
}

// The rows follow the order of the creation steps, so each one fails with all the earlier steps
// done.
INSTANTIATE_TEST_SUITE_P(
    EachStep, CreationFailureTest,
    ::testing::Values(CreationFailure{"RegisterClassA", "Failed To Register The Window Class.", false},
                      CreationFailure{"CreateWindowExA", "Window Creation Error.", true},
                      CreationFailure{"GetDC", "Can't Create A GL Device Context.", true},
                      CreationFailure{"ChoosePixelFormat", "Can't Find A Suitable PixelFormat.", true},
                      CreationFailure{"SetPixelFormat", "Can't Set The PixelFormat.", true},
                      CreationFailure{"wglCreateContext", "Can't Create A GL Rendering Context.", true},
                      CreationFailure{"wglMakeCurrent", "Can't Activate The GL Rendering Context.", true},
                      CreationFailure{"", "Initialization Failed.", true}),
    [](const ::testing::TestParamInfo<CreationFailure>& step) { return StepName(step.param.failingCall); });

TEST_F(ViewerTest, WindowedCreationAcquiresInOrderAndMakesTheContextCurrent)
{
    CreateWindowedViewer();
    // The whole list is compared, so an added, dropped or moved platform call fails the test even
    // if the window still works.
    EXPECT_EQ(headless::CalledFunctions(),
              (std::vector<std::string>{"GetModuleHandleA", "LoadIconA", "LoadCursorA", "RegisterClassA",
                                        "GetDpiForSystem", "AdjustWindowRectExForDpi", "SystemParametersInfoA",
                                        "AdjustWindowRectExForDpi", "CreateWindowExA", "GetDC", "ChoosePixelFormat",
                                        "SetPixelFormat", "wglCreateContext", "wglMakeCurrent", "ShowWindow",
                                        "SetForegroundWindow", "SetFocus", "GetClientRect"}));
    EXPECT_TRUE(LogHas("RegisterClassA OpenGL"));
    // The style is WS_OVERLAPPEDWINDOW, 0xCF0000, with the two clipping flags, 0x4000000 and
    // 0x2000000, which add up to 0x6CF0000.
    EXPECT_TRUE(LogHas("CreateWindowExA Kestravin 1.4 ex=0x40100 style=0x6CF0000 at 0,0 1024x768"));
    EXPECT_TRUE(LogHas("ChoosePixelFormat flags=0x25 colour=16 depth=16 size=40"));
    EXPECT_TRUE(LogHas("ShowWindow 5"));
    EXPECT_FALSE(fullscreen);
    EXPECT_FALSE(headless::WindowCoversScreen());
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_TRUE(headless::ContextCurrent());
}

TEST_F(ViewerTest, FullscreenCreationSwitchesTheModeAndHidesTheCursorUntilTeardown)
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 1024, 768, 16, true));
    // The fields value combines the flags for colour depth, width and height: 0x40000, 0x80000 and
    // 0x100000 make 0x1C0000.
    EXPECT_TRUE(LogHas("ChangeDisplaySettingsA 1024x768x16 fields=0x1C0000"));
    EXPECT_TRUE(LogHas("flags=0x4"));
    // Fullscreen swaps the overlapped style for WS_POPUP, 0x80000000, and keeps both clipping
    // flags.
    EXPECT_TRUE(LogHas("CreateWindowExA Kestravin 1.4 ex=0x40000 style=0x86000000"));
    EXPECT_TRUE(headless::DisplayModeChanged());
    EXPECT_TRUE(headless::WindowCoversScreen());
    EXPECT_FALSE(headless::CursorVisible());

    // The log keeps growing, so its length now marks where the entries of the teardown begin.
    std::size_t before = headless::CallLog().size();
    DestroyViewerWindow();
    std::vector<std::string> teardown(headless::CallLog().begin() + static_cast<std::ptrdiff_t>(before),
                                      headless::CallLog().end());
    // Resources go in reverse order of dependence: the context is made non-current before it is
    // deleted, the device context is released while its window exists, and the class goes after
    // the window that uses it.
    EXPECT_EQ(teardown, (std::vector<std::string>{"ChangeDisplaySettingsA restore", "ShowCursor TRUE",
                                                  "wglMakeCurrent none", "wglDeleteContext", "ReleaseDC",
                                                  "DestroyWindow", "UnregisterClassA OpenGL"}));
    EXPECT_FALSE(headless::DisplayModeChanged());
    EXPECT_TRUE(headless::CursorVisible());
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_EQ(moduleInstance, nullptr);
}

TEST_F(ViewerTest, RefusedFullscreenModeGoesOnWindowedWhenTheUserAgrees)
{
    InstallAllTextures();
    headless::FailCall("ChangeDisplaySettingsA");
    // The answer is queued beforehand because the question is asked inside CreateViewerWindow,
    // which does not return until it has one.
    headless::QueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 1024, 768, 16, true));

    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const auto& question = headless::MessageBoxes()[0];
    EXPECT_EQ(question.text,
              "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?");
    EXPECT_EQ(question.caption, "Orvane GL");
    EXPECT_EQ(question.type, MB_YESNO | MB_ICONEXCLAMATION);
    // The global tells what was achieved, not what was requested, so it is false although the call
    // asked for fullscreen.
    EXPECT_FALSE(fullscreen);
    EXPECT_TRUE(LogHas("style=0x6CF0000"));
    EXPECT_TRUE(headless::CursorVisible());

    DestroyViewerWindow();
    // The one call is the refused attempt; as the mode never changed, teardown must not restore
    // it.
    EXPECT_EQ(CallCount("ChangeDisplaySettingsA"), 1);
}

TEST_F(ViewerTest, RefusedFullscreenModeClosesWhenTheUserDeclines)
{
    InstallAllTextures();
    headless::FailCall("ChangeDisplaySettingsA");
    headless::QueueMessageBoxAnswer(IDNO);
    EXPECT_FALSE(CreateViewerWindow(windowTitle, 1024, 768, 16, true));

    // The first box is the question the user declined, the second the closing notice.
    ASSERT_EQ(headless::MessageBoxes().size(), 2u);
    const auto& closing = headless::MessageBoxes()[1];
    EXPECT_EQ(closing.text, "Program Will Now Close.");
    EXPECT_EQ(closing.caption, "ERROR");
    EXPECT_EQ(closing.type, MB_OK | MB_ICONSTOP);
    auto calls = headless::CalledFunctions();
    // The refusal is settled before a window is created or the cursor is hidden.
    EXPECT_EQ(CountOf(calls, "CreateWindowExA"), 0);
    EXPECT_EQ(CountOf(calls, "UnregisterClassA"), 0);
    EXPECT_EQ(CountOf(calls, "ShowCursor"), 0);
}

struct TeardownFailure {
    const char* failingCall;
    // The texts are listed in the order shown; there is more than one where a failed step makes a
    // later one fail.
    std::vector<std::string> messages;
};

void PrintTo(const TeardownFailure& failure, std::ostream* out) { *out << failure.failingCall; }

class TeardownFailureTest : public ViewerTest, public ::testing::WithParamInterface<TeardownFailure> {};

TEST_P(TeardownFailureTest, IsReportedAndTeardownGoesOn)
{
    CreateWindowedViewer();
    // The failure is planted only after creation, which itself needs some of these calls, such as
    // wglMakeCurrent.
    headless::FailCall(GetParam().failingCall);
    std::size_t before = headless::CallLog().size();
    DestroyViewerWindow();

    std::vector<std::string> shown;
    for (const auto& box : headless::MessageBoxes()) {
        shown.push_back(box.text);
        EXPECT_EQ(box.caption, "SHUTDOWN ERROR");
        EXPECT_EQ(box.type, MB_OK | MB_ICONINFORMATION);
        EXPECT_FALSE(box.owned);
    }
    EXPECT_EQ(shown, GetParam().messages);

    std::vector<std::string> calls;
    // Boxes are left out because their number differs from row to row, and each entry is cut at
    // its first space: "UnregisterClassA OpenGL" becomes "UnregisterClassA". An entry without a
    // space is kept whole.
    for (auto it = headless::CallLog().begin() + static_cast<std::ptrdiff_t>(before);
         it != headless::CallLog().end(); ++it)
        if (it->rfind("MessageBoxA", 0) != 0) calls.push_back(it->substr(0, it->find(' ')));
    // The list is the same for each row: a failed step does not keep the later ones from being
    // tried.
    EXPECT_EQ(calls, (std::vector<std::string>{"wglMakeCurrent", "wglDeleteContext", "ReleaseDC", "DestroyWindow",
                                               "UnregisterClassA"}));
    // The handles are cleared even if their release failed, so the fixture's TearDown does not
    // destroy the window a second time.
    EXPECT_EQ(renderContext, nullptr);
    EXPECT_EQ(deviceContext, nullptr);
    EXPECT_EQ(windowHandle, nullptr);
    EXPECT_EQ(moduleInstance, nullptr);
}

// A class with a window left cannot be unregistered either.
INSTANTIATE_TEST_SUITE_P(
    EachStep, TeardownFailureTest,
    ::testing::Values(TeardownFailure{"wglMakeCurrent", {"Release Of DC And RC Failed."}},
                      TeardownFailure{"wglDeleteContext", {"Release Rendering Context Failed."}},
                      TeardownFailure{"ReleaseDC", {"Release Device Context Failed."}},
                      TeardownFailure{"DestroyWindow", {"Could Not Release hWnd.", "Could Not Unregister Class."}},
                      TeardownFailure{"UnregisterClassA", {"Could Not Unregister Class."}}),
    [](const ::testing::TestParamInfo<TeardownFailure>& step) { return std::string(step.param.failingCall); });

}  // namespace
