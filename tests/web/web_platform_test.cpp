// These tests run the platform case table on the web backend, in each
// browser engine. The page's test (tests/e2e/web_cases.py) is the outside
// party: a step asks it through the page's probe to type keys with DevTools
// or WebDriver (trusted key events; in Chromium a layout's letters by their
// places), to take the page's focus away and give it back, to minimise the
// browser's window and restore it, and to end a box; the pass waits for it
// meanwhile, through Asyncify.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform_case_runner.h"

namespace {

using platform_cases::Act;
using platform_cases::NameOf;

// Asks the test and waits for its answer.
EM_ASYNC_JS(void, AskTheTest, (const char* act, const char* detail),
            { await window.kestravinProbe.ask(UTF8ToString(act), UTF8ToString(detail)); });

// Returns the engine the test says the page runs in (engine= in the
// page's address), Chromium where it names none.
EM_JS(int, EngineNumber, (), {
    const engine = new URLSearchParams(location.search).get("engine");
    return engine == "firefox" ? 1 : engine == "webkit" ? 2 : 0;
});

platform_cases::System EngineOfThePage()
{
    switch (EngineNumber()) {
    case 1: return platform_cases::System::firefox;
    case 2: return platform_cases::System::webkit;
    default: return platform_cases::System::web;
    }
}

const char* ActName(Act act)
{
    switch (act) {
    case Act::type: return "type";
    case Act::holdLeft: return "holdLeft";
    case Act::focusElsewhere: return "focusElsewhere";
    case Act::focusBack: return "focusBack";
    case Act::minimise: return "minimise";
    case Act::closeByWindowManager: return "closeByWindowManager";
    case Act::terminate: return "terminate";
    case Act::interrupt: return "interrupt";
    case Act::nextLayout: return "nextLayout";
    }
    return "";
}

struct GlWindow {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC renderContext = nullptr;
};

class WebDriver : public platform_cases::Driver {
public:
    platform_cases::System Runs() const override { return system; }

    // The backend tells a window shown its size, as window systems do.
    bool Counts(UINT message) const override { return message != WM_SIZE; }

    HWND MakeWindow() override
    {
        made.window = CreateWindowExA(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, platform_cases::caseClassName,
                                      platform_cases::caseWindowTitle,
                                      WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 320, 240,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(made.window, nullptr);
        if (!made.window) return nullptr;
        made.deviceContext = GetDC(made.window);
        EXPECT_TRUE(platform_cases::SetViewerPixelFormat(made.window));
        made.renderContext = wglCreateContext(made.deviceContext);
        EXPECT_NE(made.renderContext, nullptr);
        EXPECT_TRUE(wglMakeCurrent(made.deviceContext, made.renderContext));
        return made.window;
    }

    void ReleaseWindow(HWND) override
    {
        wglMakeCurrent(nullptr, nullptr);
        if (made.renderContext) EXPECT_TRUE(wglDeleteContext(made.renderContext));
        if (made.deviceContext) EXPECT_EQ(ReleaseDC(made.window, made.deviceContext), 1);
        made = GlWindow{};
    }

    void Perform(const platform_cases::Step& step, HWND) override { AskTheTest(ActName(step.act), step.keys); }

    bool UseLayout(const platform_cases::Case& c) override
    {
        AskTheTest("layout", c.layout);
        return true;
    }

    void RestoreLayout() override { AskTheTest("layout", "us"); }

    // The page's events come in while the program sleeps.
    void Wait(int milliseconds) override { emscripten_sleep(static_cast<unsigned>(milliseconds)); }

    int QuietMilliseconds() const override { return 20; }

    void EndBoxLater(const char* caption, platform_cases::BoxEnd end) override
    {
        const char* how = end == platform_cases::BoxEnd::enter    ? "Return"
                          : end == platform_cases::BoxEnd::escape ? "Escape"
                                                                  : "closed";
        AskTheTest("endBoxLater", (std::string(caption) + "\n" + how).c_str());
    }

    // The page takes the screen at whatever size it has.
    std::vector<platform_cases::ScreenMode> ScreenModes() override { return {}; }

private:
    GlWindow made;
    const platform_cases::System system = EngineOfThePage();
};

WebDriver driver;

class WebTableTest : public ::testing::Test {
protected:
    void SetUp() override { platform_cases::RegisterCaseClass(); }

    void TearDown() override
    {
        platform_cases::DestroyTestWindow(driver);
        platform_cases::UnregisterCaseClass();
    }
};

class WebCaseTest : public WebTableTest, public ::testing::WithParamInterface<platform_cases::Case> {};

TEST_P(WebCaseTest, DeliversTheExpectedMessages) { platform_cases::RunCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, WebCaseTest, ::testing::ValuesIn(platform_cases::cases),
                         NameOf<platform_cases::Case>);

class WebCallCaseTest : public WebTableTest, public ::testing::WithParamInterface<platform_cases::CallCase> {};

TEST_P(WebCallCaseTest, DeliversAndReturnsAsTheCaseSays) { platform_cases::RunCallCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, WebCallCaseTest, ::testing::ValuesIn(platform_cases::callCases),
                         NameOf<platform_cases::CallCase>);

class WebBoxCaseTest : public ::testing::TestWithParam<platform_cases::BoxCase> {};

TEST_P(WebBoxCaseTest, AnswersAsTheCaseSays) { platform_cases::RunBoxCase(driver, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, WebBoxCaseTest, ::testing::ValuesIn(platform_cases::boxCases),
                         NameOf<platform_cases::BoxCase>);

TEST_F(WebTableTest, DisplayModeCasesSayWhyNot) { platform_cases::RunModeCases(driver); }

TEST_F(WebTableTest, CreationMessages) { platform_cases::ExpectCreationMessages(driver); }

TEST_F(WebTableTest, NothingAfterDestroy)
{
    platform_cases::ExpectCreationMessages(driver);
    platform_cases::ExpectNothingAfterDestroy(driver);
}

// The fixture builds and shows the test window; the browser's window is
// restored afterwards whatever happened, as a hidden page's frames are slow.
class WebPlatformTest : public WebTableTest {
protected:
    void SetUp() override
    {
        WebTableTest::SetUp();
        platform_cases::ShowTestWindow(driver);
        platform_cases::received.clear();
    }

    void TearDown() override
    {
        AskTheTest("restore", "");
        WebTableTest::TearDown();
    }
};

// Minimising the browser's window hides the page.
TEST_F(WebPlatformTest, MinimiseAndRestoreChangeTheActivationHighWord)
{
    platform_cases::MinimiseAndRestore(
        driver, [] { AskTheTest("minimise", ""); }, [] { AskTheTest("restore", ""); });
}

}  // namespace

// The page says the exit code once the tests are done; main has waited
// through Asyncify meanwhile, so its return would reach no one.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    emscripten_force_exit(RUN_ALL_TESTS());
    return 0;
}
