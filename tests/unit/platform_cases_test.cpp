// These tests run the platform case table on the headless backend: the native
// events each act gives, through the core's queue, translation, dispatch and
// default window procedure, as the program's loop takes them.
#include "platform/headless/headless.h"
#include "tests/platform_case_runner.h"
#include "viewer_test_support.h"

namespace {

using namespace platform_cases;

// Queues what each act's step says the native system reports.
class HeadlessDriver : public Driver {
public:
    System Runs() const override { return System::ourPlatform; }

    bool Counts(UINT) const override { return true; }

    HWND MakeWindow() override
    {
        const HWND window = CreateWindowExA(WS_EX_APPWINDOW, caseClassName, caseWindowTitle, WS_OVERLAPPEDWINDOW, 0,
                                            0, 320, 240, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(SetViewerPixelFormat(window));
        return window;
    }

    void ReleaseWindow(HWND) override {}

    void Perform(const Step& step, HWND) override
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
        case Act::focusElsewhere: headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0)); break;
        case Act::focusBack: headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0)); break;
        case Act::minimise: headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1)); break;
        case Act::terminate:
        case Act::interrupt: headless::QueueUnaddressed(WM_CLOSE); break;
        case Act::nextLayout:  // the keys after it report the new layout's
            break;
        }
    }

    // The reports are the case's, whatever its layout.
    bool UseLayout(const Case&) override { return true; }

    void RestoreLayout() override {}

    // Nothing would arrive meanwhile: with no quiet time, no wait gets here.
    void Wait(int) override {}

    int QuietMilliseconds() const override { return 0; }

    void EndBoxLater(const char*, BoxEnd end) override
    {
        headless::QueueBoxPress(end == BoxEnd::enter    ? headless::BoxPress::enter
                                : end == BoxEnd::escape ? headless::BoxPress::escape
                                                        : headless::BoxPress::closed);
    }

    std::vector<ScreenMode> ScreenModes() override { return offered; }

    bool MakeScreen(const Screen& screen) override
    {
        offered = screen.offers;
        std::vector<headless::ScreenMode> modes;
        for (const ScreenMode& mode : offered) modes.push_back({mode.width, mode.height});
        headless::SetScreenModes(modes);
        return true;
    }

    void CheckModeInForce(bool inForce) override { EXPECT_EQ(headless::DisplayModeChanged(), inForce); }

private:
    std::vector<ScreenMode> offered = {{1024, 768}, {800, 600}, {640, 480}};
};

HeadlessDriver driver;

class PlatformCaseTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        RegisterCaseClass();
    }

    void TearDown() override
    {
        DestroyTestWindow(driver);
        UnregisterCaseClass();
        ViewerTest::TearDown();
    }
};

// A case whose one step reports what the window is to get: the core only
// passes it on.
bool PassesThrough(const Case& c)
{
    if (c.steps.size() != 1 || c.steps[0].reported.size() != c.expected.size()) return false;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        if (!(c.steps[0].reported[i] == c.expected[i]) || c.expected[i].repeats) return false;
    return true;
}

std::vector<Case> CasesPassingThrough(bool passing)
{
    std::vector<Case> chosen;
    for (const Case& c : cases)
        if (PassesThrough(c) == passing) chosen.push_back(c);
    return chosen;
}

class PlatformActTest : public PlatformCaseTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlatformActTest, DeliversTheExpectedMessages) { RunCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PlatformActTest, ::testing::ValuesIn(CasesPassingThrough(false)), NameOf<Case>);

// The queue hands on unchanged what the other backends must turn their native
// events into, each case on a window of its own.
TEST_F(PlatformCaseTest, ReportsThatNeedNoTranslationPassThrough)
{
    const std::vector<Case> passing = CasesPassingThrough(true);
    ASSERT_FALSE(passing.empty());
    for (const Case& c : passing) {
        SCOPED_TRACE(c.name);
        RunCase(driver, c);
        DestroyTestWindow(driver);
    }
}

TEST_F(PlatformCaseTest, CreationAndTeardownMessages)
{
    ExpectCreationMessages(driver);
    // The character of a key taken before the window goes is still queued for it.
    headless::QueueKeyDown('A');
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    TranslateMessage(&message);
    ExpectNothingAfterDestroy(driver);
}

// The window that loses the focus is no longer the focus window.
TEST_F(PlatformCaseTest, FocusFollowsActivation)
{
    ShowTestWindow(driver);
    driver.Perform({Act::focusElsewhere}, testWindow);
    PumpUntilQuiet(driver);
    EXPECT_EQ(GetFocus(), nullptr);
    driver.Perform({Act::focusBack}, testWindow);
    PumpUntilQuiet(driver);
    EXPECT_EQ(GetFocus(), testWindow);
}

class PlatformCallTest : public PlatformCaseTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(PlatformCallTest, DeliversAndReturnsAsTheCaseSays) { RunCallCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PlatformCallTest, ::testing::ValuesIn(callCases), NameOf<CallCase>);

class PlatformBoxTest : public PlatformCaseTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PlatformBoxTest, AnswersAsThePressOrTheCloseSays) { RunBoxCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PlatformBoxTest, ::testing::ValuesIn(boxCases), NameOf<BoxCase>);

TEST_F(PlatformCaseTest, DisplayModeIsTakenOnlyAtItsExactSize) { RunModeCases(driver); }

}  // namespace
