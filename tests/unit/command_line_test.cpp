// These tests run the options on the headless platform: what each one shows,
// asks and exits with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Runs the program's argument handling in-process and checks its exit code, its two output streams
// and what the headless platform recorded. Most tests go through RunWith, which captures both
// streams around RunCommandLine and hands them back as one Outcome. The fixture prepares the
// platform first, with a callback that closes a started viewer, so a run that opens a window also
// comes to an end. The last test redirects the stdout descriptor itself instead.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the program with these arguments; a started viewer gets a close
// request before its second idle pass, noting whether the display mode was
// changed then.
class CommandLineTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        InstallAllTextures();
        StartAfresh();
    }

    // Also called between cases of one test, so that recorded calls and message boxes count for a
    // single run. The reset comes first, and the pass limit and callback are installed on the
    // fresh platform.
    void StartAfresh()
    {
        headless::Reset();
        ResetViewerState();
        headless::SetIdlePassLimit(100);
        headless::OnQueueEmpty([this](int pass) {
            if (pass != 1) return;
            modeChangedWhileRunning_ = headless::DisplayModeChanged();
            headless::QueueMessage(WM_CLOSE);
        });
    }

    // Both captures end before the caller asserts anything, because gtest allows one active
    // capture per stream. No null entry follows the last argument, so the count alone marks the
    // end of the array.
    Outcome RunWith(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "kestravin");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int exitCode = RunCommandLine(static_cast<int>(arguments.size()), arguments.data());
        const std::string out = testing::internal::GetCapturedStdout();
        return {exitCode, out, testing::internal::GetCapturedStderr()};
    }

    bool modeChangedWhileRunning_ = false;
};

TEST_F(CommandLineTest, WithoutOptionsTheQuestionIsAsked)
{
    // The answer has to be queued beforehand, since the question comes up inside RunWith.
    headless::QueueMessageBoxAnswer(IDYES);
    const Outcome run = RunWith({});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].caption, "Start FullScreen?");
    EXPECT_TRUE(modeChangedWhileRunning_);
}

TEST_F(CommandLineTest, DisplayOptionsAnswerTheQuestionUpFront)
{
    struct Case {
        std::vector<const char*> arguments;
        bool fullscreenWindow;
    };
    // The last display option wins: --fullscreen then --windowed gives a window, and the reverse
    // order gives full screen.
    const Case cases[] = {
        {{"--fullscreen"}, true},
        {{"--windowed"}, false},
        {{"--fullscreen", "--windowed"}, false},
        {{"--windowed", "--fullscreen"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        StartAfresh();
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(headless::MessageBoxes().empty());
        EXPECT_EQ(modeChangedWhileRunning_, c.fullscreenWindow);
        EXPECT_EQ(CallCount("CreateWindowExA"), 1);
        EXPECT_EQ(run.out + run.err, "");
    }
}

TEST_F(CommandLineTest, HelpAndVersionPrintAndEndWithoutAWindow)
{
    const Outcome help = RunWith({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: kestravin [--fullscreen | --windowed]\n", 0), 0u);
    for (const char* text :
         {"--version", "--restore-display", "Escape        quit", "F1            switch", "G             fog"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    const Outcome version = RunWith({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Kestravin 1.4\n");

    // They act where they stand: what follows them is not looked at.
    EXPECT_EQ(RunWith({"--version", "--bogus"}).exitCode, 0);
    EXPECT_EQ(help.err + version.err, "");
    EXPECT_TRUE(headless::CalledFunctions().empty());
}

// The headless display only notes modes, so no viewer leaves one to put back.
TEST_F(CommandLineTest, RestoreDisplayEndsAtOnceWithoutAWindow)
{
    const Outcome run = RunWith({"--restore-display", "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_TRUE(headless::CalledFunctions().empty());
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(CommandLineTest, UnknownOptionsAndArgumentsEndWithTwoAndOneLine)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* message;
    };
    // The first bad argument is the one reported, so --bogus hides a later --help, and a valid
    // --windowed before picture.bmp opens nothing. An empty string counts as an argument, not an
    // option.
    const Case cases[] = {
        {{"--bogus"}, "kestravin: unknown option '--bogus' (see kestravin --help)\n"},
        {{"-f"}, "kestravin: unknown option '-f' (see kestravin --help)\n"},
        {{"--fullscreen=yes"}, "kestravin: unknown option '--fullscreen=yes' (see kestravin --help)\n"},
        {{"--windowed", "picture.bmp"}, "kestravin: unexpected argument 'picture.bmp' (see kestravin --help)\n"},
        {{""}, "kestravin: unexpected argument '' (see kestravin --help)\n"},
        {{"--bogus", "--help"}, "kestravin: unknown option '--bogus' (see kestravin --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome run = RunWith(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // Nothing is reset between the cases, so these two checks cover all the runs above.
    EXPECT_TRUE(headless::CalledFunctions().empty());
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(CommandLineTest, HelpOrVersionThatCannotBeWrittenIsAFailure)
{
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Text still buffered must reach the real stdout before the descriptor is swapped, or it
        // would be lost to /dev/full, where every write fails for lack of space.
        std::fflush(stdout);
        const int savedStdout = dup(STDOUT_FILENO);
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        dup2(full, STDOUT_FILENO);
        close(full);
        testing::internal::CaptureStderr();
        const char* arguments[] = {"kestravin", option};
        const int exitCode = RunCommandLine(2, arguments);
        const std::string err = testing::internal::GetCapturedStderr();
        // The error flag stays set after a failed write, so it is cleared before the next option
        // runs.
        std::clearerr(stdout);
        // Restored ahead of the expectations, so that their failure messages can be printed.
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(err, "kestravin: cannot write to standard output\n");
    }
}

}  // namespace
