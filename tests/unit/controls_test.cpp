// These tests hold keys in each idle pass, and read the camera and render
// switches after it back from real Mesa GL.
#include <GL/gl.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "shell/main_loop.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

// Each sequence in the table becomes one run of the viewer, and each of its rows a stretch of idle
// passes with the same keys held. The callback for an empty message queue checks the row that has
// just ended, then queues the key messages for the next pass. Switches and camera carry over from
// row to row, so a row makes sense only after the ones above it. GL's own state and the viewer's
// flags are expected separately, because they part after F1.
constexpr bool on = true;
constexpr bool off = false;

struct Switches {
    bool fog;
    GLint fogMode;
    // The position moves on with each new press of G and wraps from 4 to 1, so 0 is seen only
    // before the first press.
    std::uint32_t fogPosition;
    // These are lighting as GL reports it, and the viewer's flag.
    bool lighting, lightingOn;
    // The pair differs after F1: with blending on, the new context reports it off while the flag
    // stays on.
    bool blending, blendingOn;
};
constexpr Switches startSwitches = {off, GL_EXP, 0, off, off, off, off};

struct Camera {
    // These are compared exactly, rounding included: ten Left steps of 0.6 from 0 end at
    // -0x1.7ffffep+2, just short of -6, hence the hexadecimal literals.
    float pitch, yaw, z;
};

struct Pass {
    // With F1 held, the loop builds the window again after the controls.
    std::vector<WPARAM> held;
    // The state is read only after the last of these passes. A switch key held for 3 passes must
    // therefore have acted once, while a camera key must have stepped 3 times.
    int times;
    Switches after;
    // Rows that leave the camera out expect the start position, which is also where O puts it.
    Camera camera = {0.0f, 0.0f, -4.0f};
};

struct Sequence {
    // The name becomes part of the test's name, so GoogleTest needs it to be unique and free of
    // spaces and punctuation.
    const char* name;
    std::vector<Pass> passes;
};

// Several rows pin the order of the keys within a pass. F and G together advance the position but
// leave fog off, and Up with Down from 5.0 gives 5.3, as Up steps first and Down then does nothing
// above 5. After F1 a flag that was on stays on while GL starts off, so the first L only clears
// the flag and the second turns both on. Past position 2 a running context keeps its last fog
// mode, but a new one has GL_EXP.
const Sequence sequences[] = {
    {"HeldLSwitchesOnceAndASecondPressBack",
     {
         //              fog  mode    pos light flag  blend flag
         {{'L'}, 3, {off, GL_EXP, 0, on, on, off, off}},
         {{}, 1, {off, GL_EXP, 0, on, on, off, off}},
         {{'L'}, 2, startSwitches},
         {{}, 1, startSwitches},
     }},
    {"BSwitchesBlendingAndDepthTestIndependentlyOfL",
     {
         {{'B'}, 2, {off, GL_EXP, 0, off, off, on, on}},
         {{'B', 'L'}, 1, {off, GL_EXP, 0, on, on, on, on}},
         {{'L'}, 1, {off, GL_EXP, 0, on, on, on, on}},
         {{}, 1, {off, GL_EXP, 0, on, on, on, on}},
         {{'B'}, 1, {off, GL_EXP, 0, on, on, off, off}},
         {{'L', 'B'}, 1, {off, GL_EXP, 0, off, off, off, off}},  // B still held
         {{}, 1, {off, GL_EXP, 0, off, off, off, off}},
         {{'L', 'B'}, 1, {off, GL_EXP, 0, on, on, on, on}},
     }},
    {"FHeldWhileGPressedLeavesFogOff",
     {
         {{'F', 'G'}, 1, {off, GL_EXP2, 1, off, off, off, off}},
         {{'G'}, 2, {off, GL_EXP2, 1, off, off, off, off}},  // the same press
         {{}, 1, {off, GL_EXP2, 1, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
         {{'F'}, 1, {off, GL_LINEAR, 2, off, off, off, off}},
     }},
    {"FogCyclesThroughPositionsOneToFour",
     {
         {{'G'}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
         {{}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 3, off, off, off, off}},  // past the table: the mode stays
         {{'F'}, 1, {off, GL_LINEAR, 3, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 4, off, off, off, off}},
         {{}, 1, {on, GL_LINEAR, 4, off, off, off, off}},
         {{'G'}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
     }},
    {"NewContextAfterF1StartsOffAndKeepsTheFlags",
     {
         {{'L', 'B', 'G'}, 1, {on, GL_EXP2, 1, on, on, on, on}},
         {{VK_F1}, 1, {off, GL_EXP2, 1, off, on, off, on}},
         {{'L'}, 1, {off, GL_EXP2, 1, off, off, off, on}},
         {{}, 1, {off, GL_EXP2, 1, off, off, off, on}},
         {{'L'}, 1, {off, GL_EXP2, 1, on, on, off, on}},
         {{'B'}, 1, {off, GL_EXP2, 1, on, on, off, off}},
         {{}, 1, {off, GL_EXP2, 1, on, on, off, off}},
         {{'B'}, 1, {off, GL_EXP2, 1, on, on, on, on}},
         {{'G'}, 1, {on, GL_LINEAR, 2, on, on, on, on}},
     }},
    {"SwitchKeysInTheF1PassActOnTheOldContextAndTheirFlagsCarryOver",
     {
         {{'L', VK_F1}, 1, {off, GL_EXP, 0, off, on, off, off}},
         {{}, 1, {off, GL_EXP, 0, off, on, off, off}},
         {{'B', 'G', VK_F1}, 1, {off, GL_EXP2, 1, off, on, off, on}},
         {{}, 1, {off, GL_EXP2, 1, off, on, off, on}},
         {{'L'}, 1, {off, GL_EXP2, 1, off, off, off, on}},
         {{'B'}, 1, {off, GL_EXP2, 1, off, off, off, off}},
     }},
    {"NewContextPastTheFogTableKeepsTheInitialMode",
     {
         {{'G'}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
         {{}, 1, {on, GL_LINEAR, 2, off, off, off, off}},
         {{'G'}, 1, {on, GL_LINEAR, 3, off, off, off, off}},
         {{VK_F1}, 1, {off, GL_EXP, 3, off, off, off, off}},
         {{'G'}, 1, {on, GL_EXP, 4, off, off, off, off}},
         {{VK_F1}, 1, {off, GL_EXP, 4, off, off, off, off}},
         {{'G'}, 1, {on, GL_EXP2, 1, off, off, off, off}},
         {{VK_F1}, 1, {off, GL_EXP2, 1, off, off, off, off}},
     }},
    {"TurnTiltAndZoomStepInDoublePrecisionWithoutBounds",
     {
         {{VK_LEFT, VK_RIGHT}, 1, startSwitches, {0.0f, -0x1.99999ap-26f, -4.0f}},  // no exact cancel
         {{'O'}, 1, startSwitches},
         {{VK_LEFT}, 10, startSwitches, {0.0f, -0x1.7ffffep+2f, -4.0f}},
         {{VK_RIGHT}, 10, startSwitches, {0.0f, -0x1.99999ap-26f, -4.0f}},
         {{'A'}, 400, startSwitches, {200.0f, -0x1.99999ap-26f, -4.0f}},
         {{'A', 'Z'}, 1, startSwitches, {200.0f, -0x1.99999ap-26f, -4.0f}},
         {{'Z'}, 401, startSwitches, {-0.5f, -0x1.99999ap-26f, -4.0f}},
         {{VK_UP}, 20, startSwitches, {-0.5f, -0x1.99999ap-26f, 0x1.fffff6p+0f}},  // not 0x1.fffff8p+0
     }},
    {"OResetsEveryPassBeforeTheStep",
     {
         {{VK_LEFT, 'A', VK_DOWN}, 10, startSwitches, {5.0f, -0x1.7ffffep+2f, -0x1.c00008p+2f}},
         {{'O'}, 3, startSwitches},
         {{'O', VK_LEFT}, 3, startSwitches, {0.0f, -0.6f, -4.0f}},
         {{'O', VK_RIGHT}, 1, startSwitches, {0.0f, 0.6f, -4.0f}},
         {{'O', 'A'}, 2, startSwitches, {0.5f, 0.0f, -4.0f}},
         {{'O', 'Z'}, 1, startSwitches, {-0.5f, 0.0f, -4.0f}},
         {{'O', VK_UP}, 2, startSwitches, {0.0f, 0.0f, -3.7f}},
         {{'O', VK_DOWN}, 2, startSwitches, {0.0f, 0.0f, -4.3f}},
     }},
    {"DownStopsAboveFiveUntilO",
     {
         {{VK_UP}, 30, startSwitches, {0.0f, 0.0f, 5.0f}},
         {{VK_DOWN}, 1, startSwitches, {0.0f, 0.0f, 0x1.2cccccp+2f}},  // at 5.0 it still acts
         {{VK_UP}, 1, startSwitches, {0.0f, 0.0f, 5.0f}},
         {{VK_UP, VK_DOWN}, 1, startSwitches, {0.0f, 0.0f, 0x1.533334p+2f}},  // Up first
         {{VK_DOWN}, 5, startSwitches, {0.0f, 0.0f, 0x1.533334p+2f}},
         {{'O', VK_DOWN}, 1, startSwitches, {0.0f, 0.0f, -4.3f}},
     }},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a failing
// parameter in place of the struct's raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

bool Enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

class ControlsTest : public ViewerTest, public ::testing::WithParamInterface<Sequence> {
protected:
    void SetUp() override
    {
        // The override replaces the base set-up, so it has to call it explicitly.
        ViewerTest::SetUp();
        InstallAllTextures();
    }

    // Queues the key messages that turn the keys held in one pass into
    // those of the next.
    static void QueueKeyChanges(const std::vector<WPARAM>& before, const std::vector<WPARAM>& after)
    {
        // A linear search is enough for lists of at most three keys.
        auto holds = [](const std::vector<WPARAM>& keys, WPARAM key) {
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        };
        // A key held in both passes gets no message at all. Going from F and G to G alone queues
        // only F's key-up, so G still counts as the same press and must not switch the fog again.
        for (WPARAM key : before)
            if (!holds(after, key)) headless::QueueKeyUp(key);
        for (WPARAM key : after)
            if (!holds(before, key)) headless::QueueKeyDown(key);
    }

    // The checks are EXPECT rather than ASSERT, so one failing row reports every value that
    // differs.
    static void ExpectState(const Pass& pass)
    {
        EXPECT_EQ(Enabled(GL_FOG), pass.after.fog);
        EXPECT_EQ(GetInteger(GL_FOG_MODE), pass.after.fogMode);
        EXPECT_EQ(fogModeIndex, pass.after.fogPosition);
        EXPECT_EQ(Enabled(GL_LIGHTING), pass.after.lighting);
        EXPECT_EQ(lightingOn, pass.after.lightingOn);
        EXPECT_EQ(Enabled(GL_BLEND), pass.after.blending);
        EXPECT_EQ(blendingOn, pass.after.blendingOn);
        // Depth testing has no column of its own, as it must be the opposite of GL's blending in
        // every row. After F1 it is on even where the blending flag is still on.
        EXPECT_EQ(Enabled(GL_DEPTH_TEST), !pass.after.blending);
        EXPECT_EQ(cameraPitch, pass.camera.pitch);
        EXPECT_EQ(cameraYaw, pass.camera.yaw);
        EXPECT_EQ(cameraZ, pass.camera.z);

        auto held = [&](WPARAM key) {
            return std::find(pass.held.begin(), pass.held.end(), key) != pass.held.end();
        };
        // A latch has to be set exactly while its key is held. That is what limits a held key to
        // one switch and lets the next press act after a release.
        EXPECT_EQ(fogLatch, held('G'));
        EXPECT_EQ(lightingLatch, held('L'));
        EXPECT_EQ(blendingLatch, held('B'));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

// The whole program runs the passes: before each idle pass the keys change
// by key messages, and after the last pass of a row its state is read back.
// Minimised at the start, so that the passes draw nothing until an F1 gives
// a new window, and stay quick.
TEST_P(ControlsTest, StateAfterEachPass)
{
    // There is one entry per idle pass, so a row with 3 times appears as three equal pointers.
    // Rows with the same contents still have different addresses, which lets a pointer comparison
    // find where a row ends.
    std::vector<const Pass*> passes;
    for (const Pass& row : GetParam().passes)
        for (int i = 0; i < row.times; ++i) passes.push_back(&row);
    headless::QueueMessageBoxAnswer(IDNO);
    // The callback runs inside RunViewer, so the locals it captures by reference are still alive
    // and the program's window has not been torn down yet.
    headless::OnQueueEmpty([&](int pass) {
        // A nonzero high word in WM_ACTIVATE's wParam means minimised.
        if (pass == 0) headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
        // The callback comes before the pass of that number, so its number equals the count of
        // passes already run.
        const auto done = static_cast<std::size_t>(pass);
        // The size test comes first and keeps passes[done] in range. With a first row of 3 passes,
        // done = 1 and 2 compare equal pointers, and done = 3 meets the second row and triggers
        // the check of the first.
        const bool rowEnded = done > 0 && (done == passes.size() || passes[done] != passes[done - 1]);
        if (rowEnded && !HasFailure()) {
            // Subtracting the start of the vector gives the row's index, and adding 1 makes the
            // first row "row 1".
            SCOPED_TRACE("row " + std::to_string(passes[done - 1] - GetParam().passes.data() + 1));
            ExpectState(*passes[done - 1]);
        }
        if (done == passes.size() || HasFailure()) {  // later rows only repeat the first difference
            headless::QueueMessage(WM_CLOSE);
            return;
        }
        // Before the first pass no key is down, so the empty list turns every key of the first row
        // into a key-down.
        QueueKeyChanges(done > 0 ? passes[done - 1]->held : std::vector<WPARAM>{}, passes[done]->held);
    });
    EXPECT_EQ(RunViewer(), 0);
}

INSTANTIATE_TEST_SUITE_P(KeySequences, ControlsTest, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& sequence) { return sequence.param.name; });

// The loop runs the controls in every idle pass, drawn or not.
TEST_F(ViewerTest, HeldKeyStepsOncePerIdlePassAlsoWhileMinimised)
{
    InstallAllTextures();
    headless::QueueMessageBoxAnswer(IDNO);
    // The script needs only 11 passes, so the limit leaves ample room.
    headless::SetIdlePassLimit(100);
    headless::OnQueueEmpty([](int pass) {
        // Pass 0 runs normally and gives the single swap expected below. Both messages are handled
        // before pass 1, so Left is held through passes 1 to 10.
        if (pass == 1) {
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
            headless::QueueKeyDown(VK_LEFT);
        }
        if (pass == 11) headless::QueueMessage(WM_CLOSE);
    });
    EXPECT_EQ(RunViewer(), 0);
    EXPECT_EQ(headless::SwapCount(), 1);
    EXPECT_EQ(cameraYaw, -0x1.7ffffep+2f);  // ten steps of 0.6
}

}  // namespace
