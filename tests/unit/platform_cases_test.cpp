// The platform case table on the headless backend: the native events each
// act gives, through the core's queue, translation, dispatch and default
// window procedure, as the program's loop takes them.
#include "platform/headless/headless.h"
#include "tests/platform_case_table.h"
#include "viewer_test_support.h"

namespace {

using namespace platform_cases;

std::vector<Delivered> delivered;

// Records, and lets the default handler see what the viewer's handler passes on.
LRESULT RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    delivered.push_back({message, wParam});
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR || message == WM_SYSCOMMAND ||
        message == WM_CHAR)
        return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

class PlatformCaseTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        delivered.clear();
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.lpszClassName = "OpenGL";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        SetFocus(window);
        Pump();
        created = delivered;
        delivered.clear();
    }

    void TearDown() override
    {
        if (window) DestroyWindow(window);
        UnregisterClassA("OpenGL", nullptr);
        ViewerTest::TearDown();
    }

    static HWND MakeWindow()
    {
        return CreateWindowExA(WS_EX_APPWINDOW, "OpenGL", "Platform test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // What the native system reports for each act.
    static void Perform(const Step& step)
    {
        switch (step.act) {
        case Act::type:
        case Act::holdLeft:
        case Act::closeByWindowManager:
            for (const Delivered& key : step.reported)
                if (key.message == WM_CHAR)
                    headless::QueueCharacter(key.wParam);
                else
                    headless::QueueMessage(key.message, key.wParam);
            break;
        case Act::focusElsewhere:
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0));
            break;
        case Act::focusBack:
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0));
            break;
        case Act::minimise:
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
            break;
        case Act::terminate:
        case Act::interrupt:
            headless::QueueUnaddressed(WM_CLOSE);
            break;
        }
    }

    // The loop's way with messages, until the queue is empty.
    static void Pump()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    HWND window = nullptr;
    std::vector<Delivered> created;
};

class PlatformActTest : public PlatformCaseTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlatformActTest, DeliversTheExpectedMessages)
{
    const Case& c = GetParam();
    for (const Step& step : c.steps) {
        Perform(step);
        Pump();
    }
    std::vector<Delivered> compared;
    for (const Delivered& entry : delivered)
        if (c.withActivation || entry.message != WM_ACTIVATE) compared.push_back(entry);
    EXPECT_TRUE(Match(compared, c.expected)) << ::testing::PrintToString(compared);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformActTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& c) { return c.param.name; });

TEST_F(PlatformCaseTest, CreationAndTeardownMessages)
{
    EXPECT_TRUE(Match(created, creationMessages)) << ::testing::PrintToString(created);
    // The character of a key taken before the window goes is still queued for it.
    headless::QueueKeyDown('A');
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    TranslateMessage(&message);
    DestroyWindow(window);
    window = nullptr;
    Pump();
    EXPECT_TRUE(delivered.empty()) << ::testing::PrintToString(delivered);
}

// The window that loses the focus is no longer the focus window.
TEST_F(PlatformCaseTest, FocusFollowsActivation)
{
    Perform({Act::focusElsewhere});
    Pump();
    EXPECT_EQ(GetFocus(), nullptr);
    Perform({Act::focusBack});
    Pump();
    EXPECT_EQ(GetFocus(), window);
}

class PlatformCallTest : public PlatformCaseTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(PlatformCallTest, DeliversAndReturnsAsTheCaseSays)
{
    const CallCase& c = GetParam();
    if (c.call == Call::show) {
        DestroyWindow(window);
        window = MakeWindow();
        ASSERT_NE(window, nullptr);
    }
    ASSERT_TRUE(SetViewerPixelFormat(window));
    delivered.clear();
    const bool result = MakeCall(c.call, window);
    if (c.call == Call::destroy) window = nullptr;
    const std::vector<Delivered> during = delivered;
    delivered.clear();
    Pump();
    EXPECT_TRUE(Match(during, c.during)) << ::testing::PrintToString(during);
    EXPECT_TRUE(Match(delivered, c.after)) << ::testing::PrintToString(delivered);
    EXPECT_EQ(result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformCallTest, ::testing::ValuesIn(callCases),
                         [](const ::testing::TestParamInfo<CallCase>& c) { return c.param.name; });

class PlatformBoxTest : public PlatformCaseTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PlatformBoxTest, AnswersAsThePressOrTheCloseSays)
{
    const BoxCase& c = GetParam();
    const headless::BoxPress press = c.end == BoxEnd::enter    ? headless::BoxPress::enter
                                     : c.end == BoxEnd::escape ? headless::BoxPress::escape
                                                               : headless::BoxPress::closed;
    headless::QueueBoxPress(press);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO | MB_ICONQUESTION), c.yesNoAnswer);
    headless::QueueBoxPress(press);
    EXPECT_EQ(MessageBoxA(nullptr, "Stopped.", "ERROR", MB_OK | MB_ICONSTOP), c.okAnswer);
}

INSTANTIATE_TEST_SUITE_P(Table, PlatformBoxTest, ::testing::ValuesIn(boxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& c) { return c.param.name; });

TEST_F(PlatformCaseTest, DisplayModeIsTakenOnlyAtItsExactSize)
{
    for (const ModeCase& mode : modeCases) {
        std::vector<headless::ScreenMode> screen;
        for (const ScreenMode& offered : mode.screen->offers) screen.push_back({offered.width, offered.height});
        headless::SetScreenModes(screen);
        DEVMODEA request = Request(mode);
        EXPECT_EQ(ChangeDisplaySettingsA(&request, CDS_FULLSCREEN), mode.result)
            << mode.width << "x" << mode.height << " on a screen offering " << mode.screen->offers[0].width << "x"
            << mode.screen->offers[0].height;
        EXPECT_EQ(headless::DisplayModeChanged(), mode.result == DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
        EXPECT_FALSE(headless::DisplayModeChanged());
    }
}

}  // namespace
