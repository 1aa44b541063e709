// These tests record one frame's GL calls with apitrace around this very test
// binary, and check the begin-end batches, their textures, and that nothing but
// immediate mode is used.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scene/composition.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

// apitrace loads the GL library with RTLD_DEEPBIND, which AddressSanitizer
// refuses.
#if defined(__SANITIZE_ADDRESS__)
#define TRACE_UNSUPPORTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Compilers that do not define __SANITIZE_ADDRESS__ are asked through __has_feature. That query
// sits in its own #if because a preprocessor without __has_feature could not parse it.
#define TRACE_UNSUPPORTED 1
#endif
#endif

namespace {

class CompositionTraceTest : public ViewerTest {};

// This must stay equal to the suite and name of the test below, because it becomes the
// --gtest_filter of the traced run. A name that matches no test would leave the trace without a
// frame.
constexpr const char* tracedTest = "CompositionTraceTest.OneFrameRaisesNoGlError";

// This test also draws the frame that the trace below records.
TEST_F(CompositionTraceTest, OneFrameRaisesNoGlError)
{
    InstallAllTextures();
    ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, displayBits, false));
    DrawFrame();
    // Besides checking for errors, this call marks the end of the frame in the trace, so it has to
    // come straight after DrawFrame.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct Call {
    std::string function;
    std::string arguments;
};

// apitrace hands GL calls on to the library this binary drew with.
std::string GlLibraryPath()
{
    // The path comes from asking the dynamic loader which file holds the address of a function
    // from that library; a failed lookup gives an empty path.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OSMesaCreateContextExt), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

std::vector<Call> ReadTrace(const std::string& trace)
{
    std::vector<Call> calls;
    // With colours, call numbers and argument names switched off, a line begins with the function
    // name and carries bare values, which the parsing here and in the callers relies on.
    const std::string command = "apitrace dump --color=never --call-nos=no --arg-names=no " + trace;
    FILE* dump = popen(command.c_str(), "r");
    if (!dump) return calls;
    char line[4096];
    while (std::fgets(line, sizeof line, dump)) {
        const std::string text(line);
        // Taking the first '(' and the last ')' keeps nested brackets within the arguments and
        // drops a return value after them: "glTexCoord2f(0, 1)" becomes the function
        // "glTexCoord2f" with the arguments "0, 1". Lines that do not start with "gl" are skipped.
        const auto open = text.find('('), close = text.rfind(')');
        if (text.compare(0, 2, "gl") != 0 || open == std::string::npos || close == std::string::npos) continue;
        calls.push_back({text.substr(0, open), text.substr(open + 1, close - open - 1)});
    }
    pclose(dump);
    return calls;
}

std::string ThisBinary()
{
    std::error_code error;
    // Passing an error code makes a failed read return an empty path instead of throwing.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Returns the frame's calls, from its clear up to the error check after it.
std::vector<Call> TraceOneFrame(const std::string& trace)
{
    // The filter limits the child process to the one drawing test; without it the child would run
    // the tracing test too and start further traces of itself.
    const std::string command = "TRACE_LIBGL='" + GlLibraryPath() + "' apitrace trace --api gl --output '" + trace +
                                "' '" + ThisBinary() + "' --gtest_filter=" + tracedTest + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Call> calls = ReadTrace(trace), frame;
    bool inFrame = false;
    for (const Call& call : calls) {
        // The clear itself belongs to the frame. The search stops at the first glGetError in the
        // trace, so one made before the clear would leave the frame empty.
        if (call.function == "glClear") inFrame = true;
        if (call.function == "glGetError") break;
        if (inFrame) frame.push_back(call);
    }
    return frame;
}

// Returns the texture handles in the order the set-up generated them, slot 0
// first.
std::map<std::string, int> SlotsByHandle(const std::vector<Call>& calls)
{
    std::map<std::string, int> slots;
    for (const Call& call : calls)
        if (call.function == "glGenTextures") {
            // The arguments "1, &3" give the handle "3". All the text after '&' becomes a single
            // key, so this relies on one texture being generated per call.
            const auto handle = call.arguments.substr(call.arguments.find('&') + 1);
            // The size is read before the insertion, so the first handle gets slot 0, and a handle
            // seen again keeps its first slot.
            slots.emplace(handle, static_cast<int>(slots.size()));
        }
    return slots;
}

struct ExpectedBatch {
    const char* group;
    const char* mode;
    int vertices;
    // This slot's texture is bound while the batch is drawn.
    int slot;
};

// Rows are in drawing order, and neighbouring rows with the same group name form one group. A box
// is one batch of 6 faces times 4 corners, 24 vertices; the pyramid is one batch of 4 faces times
// 3, 12 vertices.
const ExpectedBatch expectedBatches[] = {
    {"ground", "GL_QUADS", 4, 0},        {"pillars", "GL_QUADS", 24, 1},      {"pillars", "GL_QUADS", 24, 1},
    {"pillars", "GL_QUADS", 24, 1},      {"pillars", "GL_QUADS", 24, 1},      {"roof", "GL_QUADS", 4, 1},
    {"gables", "GL_TRIANGLES", 3, 2},    {"gables", "GL_TRIANGLES", 3, 2},    {"axle", "GL_QUADS", 24, 1},
    {"front fan", "GL_TRIANGLES", 3, 3}, {"front fan", "GL_TRIANGLES", 3, 3}, {"front fan", "GL_TRIANGLES", 3, 3},
    {"front fan", "GL_TRIANGLES", 3, 3}, {"rear fan", "GL_TRIANGLES", 3, 3},  {"rear fan", "GL_TRIANGLES", 3, 3},
    {"rear fan", "GL_TRIANGLES", 3, 3},  {"rear fan", "GL_TRIANGLES", 3, 3},  {"rear fan", "GL_TRIANGLES", 3, 3},
    {"pyramid", "GL_TRIANGLES", 12, 5},
};

struct TracedBatch {
    std::string mode;
    int vertices = 0;
    // The value -1 means no known texture was bound, and it matches no expected row.
    int slot = -1;
    // This holds when the modelview was reset since the last batch.
    bool cameraAppliedBefore = false;
    // This holds when every vertex follows its own texture coordinate.
    bool eachVertexTextured = true;
};

TEST_F(CompositionTraceTest, FrameIsNineteenImmediateModeBatchesWithTheirTextures)
{
#ifdef TRACE_UNSUPPORTED
    GTEST_SKIP() << "apitrace cannot run under AddressSanitizer";
#endif
    if (TEST_EMULATOR[0] != '\0') GTEST_SKIP() << "apitrace cannot trace a program that runs under an emulator";
    // A frame sends nothing but these: no display lists, arrays or buffers.
    const std::set<std::string> immediateCalls = {"glClear",      "glLoadIdentity", "glClearColor",  "glTranslatef",
                                                  "glRotatef",    "glColor3f",      "glBindTexture", "glBegin",
                                                  "glTexCoord2f", "glVertex3f",     "glEnd"};
    const std::string trace = ScratchPath("frame.trace");
    const std::vector<Call> frame = TraceOneFrame(trace);
    ASSERT_FALSE(frame.empty()) << "no frame in the trace";
    // This has to follow TraceOneFrame, which writes the file. The whole trace is read again
    // because the textures are generated before the clear, outside the frame's calls.
    const auto slots = SlotsByHandle(ReadTrace(trace));
    ASSERT_EQ(slots.size(), 6u);

    std::vector<TracedBatch> batches;
    TracedBatch next;
    // The binding lives outside `next` because it outlasts a batch: one glBindTexture may serve
    // several batches in a row.
    int boundSlot = -1;
    bool inBatch = false;
    std::string previous;
    for (const Call& call : frame) {
        EXPECT_EQ(immediateCalls.count(call.function), 1u) << call.function;
        if (call.function == "glBindTexture") {
            // The handle is what follows the first comma, so "GL_TEXTURE_2D, 3" looks up "3".
            auto slot = slots.find(call.arguments.substr(call.arguments.find(", ") + 2));
            boundSlot = slot == slots.end() ? -1 : slot->second;
        } else if (call.function == "glLoadIdentity") {
            next.cameraAppliedBefore = true;
        } else if (call.function == "glBegin") {
            EXPECT_FALSE(inBatch) << "nested glBegin";
            inBatch = true;
            next.mode = call.arguments;
            next.slot = boundSlot;
        } else if (call.function == "glVertex3f") {
            ++next.vertices;
            // Only the call directly before the vertex counts, and one untextured vertex leaves
            // the flag false for the rest of the batch.
            next.eachVertexTextured = next.eachVertexTextured && previous == "glTexCoord2f";
        } else if (call.function == "glEnd") {
            inBatch = false;
            batches.push_back(next);
            // Starting afresh clears cameraAppliedBefore, so a reset counts only for the first
            // batch after it.
            next = TracedBatch{};
        } else {
            EXPECT_TRUE(!inBatch || call.function == "glTexCoord2f") << call.function << " inside a batch";
        }
        previous = call.function;
    }

    // A mismatch has to end the test here, since the loop indexes the expected table by the traced
    // count.
    ASSERT_EQ(batches.size(), std::size(expectedBatches));
    std::string group;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        const ExpectedBatch& e = expectedBatches[i];
        const TracedBatch& b = batches[i];
        SCOPED_TRACE(std::string(e.group) + ", batch " + std::to_string(i + 1));
        EXPECT_EQ(b.mode, e.mode);
        EXPECT_EQ(b.vertices, e.vertices);
        EXPECT_EQ(b.slot, e.slot);
        EXPECT_TRUE(b.eachVertexTextured);
        // The comparison is by text, and `group` starts empty. So the ground's batch and the first
        // pillar must follow a reset, while the other three pillars must not.
        EXPECT_EQ(b.cameraAppliedBefore, e.group != group)
            << "each group, and only a group, starts from the camera";
        group = e.group;
    }
}

}  // namespace
