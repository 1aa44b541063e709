// These tests set the scene through gl1es on Mesa's GLES 2 beside the same
// scene through Mesa's GL 1.x, in every render state. The GLES 2 frames come
// from a program of their own (scene_frames_gles2), as one process cannot hold
// both GL 1.x implementations under the same names; this one draws the GL 1.x
// frames.
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../gl1es/scene_states.h"
#include "state/viewer_state.h"

namespace {

using Frame = std::vector<unsigned char>;

const std::string repositoryRoot = std::string(TEST_SOURCE_DIR) + "/..";

struct LayerRun {
    // The frames are those of AllSceneStates(), in their order.
    std::vector<Frame> frames;
    // The status is the program's, as pclose gives it.
    int status = -1;
};

// Runs the program with `environment` (assignments a shell takes) before it.
FILE* StartTheLayer(const std::string& environment, const char* redirection)
{
    const std::string command = "LIBGL_ALWAYS_SOFTWARE=1 " + environment + " " + TEST_EMULATOR + "'" +
                                SCENE_FRAMES_GLES2 + "' '" + repositoryRoot + "' " + redirection;
    return popen(command.c_str(), "r");
}

// Runs the program with `environment` before it and its standard error to
// `redirection`.
LayerRun DrawThroughTheLayer(const std::string& environment = "", const char* redirection = "")
{
    LayerRun run;
    FILE* pipe = StartTheLayer(environment, redirection);
    if (!pipe) return run;
    Frame frame(sceneFrameBytes);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) run.frames.push_back(frame);
    run.status = pclose(pipe);
    return run;
}

// Draws one state through Mesa's GL 1.x, in a context of its own.
Frame ReferenceFrame(const SceneState& state)
{
    Frame buffer(sceneFrameBytes);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!context) return buffer;
    OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, sceneFrameWidth, sceneFrameHeight);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(repositoryRoot);
    Frame frame = DrawSceneState(state);
    std::filesystem::current_path(previous);
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
    ResetViewerState();
    return frame;
}

// The frames may differ by this many levels per channel.
constexpr int tolerance = 2;

int ChannelDifference(const Frame& a, std::size_t i, const Frame& b, std::size_t j)
{
    int most = 0;
    for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(a[i * 4 + k] - b[j * 4 + k]));
    return most;
}

bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < sceneFrameWidth && y < sceneFrameHeight; }

std::size_t At(int x, int y) { return static_cast<std::size_t>(y) * sceneFrameWidth + x; }

// Where a primitive's edge falls a pixel over in one frame, the pixel matches
// one of its neighbours in the other.
bool MatchesANeighbour(const Frame& a, const Frame& b, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (Inside(x + dx, y + dy) && ChannelDifference(a, At(x, y), b, At(x + dx, y + dy)) <= tolerance)
                return true;
    return false;
}

// Where the picture changes steeply (a texture's or a primitive's edge), the
// filters' rounding steps come out larger, most of all where additive layers
// add theirs up. A steep change is this many levels between neighbours.
constexpr int steepChange = 16;

bool OnASteepChange(const Frame& frame, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (Inside(x + dx, y + dy) &&
                ChannelDifference(frame, At(x, y), frame, At(x + dx, y + dy)) > steepChange)
                return true;
    return false;
}

bool AtAnEdge(const Frame& layer, const Frame& reference, int x, int y)
{
    return MatchesANeighbour(layer, reference, x, y) || MatchesANeighbour(reference, layer, x, y) ||
           OnASteepChange(reference, x, y);
}

struct Comparison {
    // The largest difference is in levels.
    int largest = 0;
    // This many pixels differ beyond the tolerance.
    int beyond = 0;
    // This many of those are pixels no neighbour explains.
    int notAtAnEdge = 0;
};

Comparison Compare(const Frame& layer, const Frame& reference)
{
    Comparison c;
    for (int y = 0; y < sceneFrameHeight; ++y)
        for (int x = 0; x < sceneFrameWidth; ++x) {
            const int difference = ChannelDifference(layer, At(x, y), reference, At(x, y));
            c.largest = std::max(c.largest, difference);
            if (difference <= tolerance) continue;
            ++c.beyond;
            if (!AtAnEdge(layer, reference, x, y)) ++c.notAtAnEdge;
        }
    return c;
}

// This share of a frame's pixels may differ by more, all at edges.
constexpr double edgeShare = 0.0005;

// Expects each frame of `run` within the tolerance of Mesa's GL 1.x frame
// of its state.
void ExpectEveryStateLikeMesasGl1(const LayerRun& run)
{
    const auto states = AllSceneStates();
    ASSERT_EQ(run.status, 0) << "scene_frames_gles2 failed";
    ASSERT_EQ(run.frames.size(), states.size());
    const int pixels = sceneFrameWidth * sceneFrameHeight;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const Comparison c = Compare(run.frames[i], ReferenceFrame(states[i]));
        const double share = static_cast<double>(c.beyond) / pixels;
        std::printf("%-50s largest %3d, beyond %d levels %.4f%% (%d pixels), not at an edge %d\n",
                    SceneStateName(states[i]).c_str(), c.largest, tolerance, share * 100, c.beyond, c.notAtAnEdge);
        EXPECT_LE(share, edgeShare) << SceneStateName(states[i]);
        EXPECT_EQ(c.notAtAnEdge, 0) << SceneStateName(states[i]);
    }
}

TEST(Gl1esScene, EveryRenderStateMatchesMesasGl1WithinTwoLevelsApartFromEdgePixels)
{
    ExpectEveryStateLikeMesasGl1(DrawThroughTheLayer());
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Mesa reads a shader's source from a file of MESA_SHADER_READ_PATH, named
// after the source it replaces, in place of that source. A source of the
// layer's with one line changed stands for a driver that refuses the
// layer's GLSL.
struct RefusedShader {
    const char* name;
    // The stage is "VS" or "FS", the start of Mesa's file names.
    const char* stage;
    // The line is as the layer's source has it.
    const char* line;
    const char* changed;
    // The report is the layer's line on standard error, up to the driver's
    // log.
    const char* report;
    // This is what the driver's log says.
    const char* inLog;
};

const RefusedShader refusedShaders[] = {
    {"VertexShaderThatDoesNotCompile", "VS", "void main() {", "void main() { undeclaredName;",
     "Cannot compile the GL layer's vertex shader: ", "undeclaredName"},
    {"FragmentShaderThatDoesNotCompile", "FS", "void main() {", "void main() { undeclaredName;",
     "Cannot compile the GL layer's fragment shader: ", "undeclaredName"},
    {"ProgramThatDoesNotLink", "FS", "uniform bool textured;", "uniform vec4 modelview; uniform bool textured;",
     "Cannot link the GL layer's shader program: ", "modelview"},
};

void PrintTo(const RefusedShader& refused, std::ostream* out) { *out << refused.name; }

// Gl1esShaders keeps the layer's shader sources as Mesa writes them out, and
// the changed ones it reads back, in a folder of its own.
class Gl1esShaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string made = (fs::temp_directory_path() / "kestravin-shaders-XXXXXX").string();
        ASSERT_NE(mkdtemp(made.data()), nullptr);
        folder_ = made;
        fs::create_directory(folder_ / "dumped");
        fs::create_directory(folder_ / "read");
    }

    void TearDown() override { fs::remove_all(folder_); }

    // Has Mesa write the layer's shader sources out (MESA_SHADER_DUMP_PATH).
    void DumpTheLayersShaders()
    {
        FILE* pipe = StartTheLayer("MESA_SHADER_DUMP_PATH='" + (folder_ / "dumped").string() + "'", ">/dev/null");
        ASSERT_NE(pipe, nullptr);
        ASSERT_EQ(pclose(pipe), 0);
    }

    // Gives Mesa the dumped sources to read back, `refused.stage`'s that hold
    // `among` with their line changed.
    void ChangeTheShaders(const RefusedShader& refused, const std::string& among = "")
    {
        bool changed = false;
        for (const auto& entry : fs::directory_iterator(folder_ / "dumped")) {
            std::ifstream in(entry.path());
            std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (entry.path().filename().string().rfind(refused.stage, 0) == 0 &&
                source.find(among) != std::string::npos) {
                const std::size_t at = source.find(refused.line);
                ASSERT_NE(at, std::string::npos) << entry.path();
                source.replace(at, std::string(refused.line).size(), refused.changed);
                changed = true;
            }
            std::ofstream(folder_ / "read" / entry.path().filename()) << source;
        }
        ASSERT_TRUE(changed) << "Mesa wrote no " << refused.stage << " source with " << among;
    }

    // Returns the environment that has Mesa read the changed sources.
    std::string ReadTheChangedSources() const
    {
        return "MESA_SHADER_READ_PATH='" + (folder_ / "read").string() + "'";
    }

    // Returns the program's standard error and status, with the changed sources read.
    std::pair<std::string, int> DrawWithTheChangedShader()
    {
        FILE* pipe = StartTheLayer(ReadTheChangedSources(), "2>&1 >/dev/null");
        std::string errors;
        if (!pipe) return {errors, -1};
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) errors.append(buffer, n);
        return {errors, pclose(pipe)};
    }

private:
    fs::path folder_;
};

class Gl1esRefusedShader : public Gl1esShaders, public ::testing::WithParamInterface<RefusedShader> {};

// Where the driver refuses the layer's shaders, the context cannot be
// started and the driver's word reaches standard error, rather than frames
// of the clear colour alone.
TEST_P(Gl1esRefusedShader, ContextFailsToStartWithTheDriversLog)
{
    const RefusedShader& refused = GetParam();
    DumpTheLayersShaders();
    ChangeTheShaders(refused);
    const auto [errors, status] = DrawWithTheChangedShader();
    EXPECT_NE(status, 0) << "the context started with a refused shader";
    const std::size_t at = errors.find(refused.report);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_NE(errors.find(refused.inLog, at), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Driver, Gl1esRefusedShader, ::testing::ValuesIn(refusedShaders),
                         [](const ::testing::TestParamInfo<RefusedShader>& shader) {
                             return std::string(shader.param.name);
                         });

// Where the driver refuses the programs specialised for each state, the
// general one draws every state in their place, alike.
TEST_F(Gl1esShaders, GeneralProgramDrawsWhereTheSpecialisedOnesAreRefused)
{
    DumpTheLayersShaders();
    ChangeTheShaders(refusedShaders[1], "#define SPECIALISED");
    ExpectEveryStateLikeMesasGl1(DrawThroughTheLayer(ReadTheChangedSources(), "2>/dev/null"));
}

}  // namespace
