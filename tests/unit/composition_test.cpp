// These tests read the frame's geometry as GL receives it back through feedback
// mode, and check the spin of the axle and fans.
#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/composition.h"
#include "shell/main_loop.h"
#include "shell/viewer_window.h"
#include "state/viewer_state.h"
#include "viewer_test_support.h"

namespace {

struct Point {
    double x, y, z;
};

struct Colour {
    double r, g, b;
};

struct TexPoint {
    double s, t;
    Point p;
    // A point anywhere has its place not checked here.
    bool anywhere = false;
};

// A primitive is one quad (four corners) or one triangle (three).
using Primitive = std::vector<TexPoint>;

// A part holds primitives placed by the sum of a group's translations so far.
struct Part {
    Point offset;
    std::vector<Primitive> primitives;
};

struct ExpectedGroup {
    const char* name;
    Colour colour;
    // A group that spins is turned by spinAngle about the z axis.
    bool spins;
    std::vector<Part> parts;
};

std::vector<Primitive> Box(double w, double d, double h)
{
    const Point faces[6][4] = {
        {{0, 0, 0}, {0, 0, d}, {w, 0, d}, {w, 0, 0}},  // bottom
        {{0, 0, 0}, {0, h, 0}, {w, h, 0}, {w, 0, 0}},  // back
        {{0, h, 0}, {0, h, d}, {w, h, d}, {w, h, 0}},  // top
        {{w, 0, 0}, {w, h, 0}, {w, h, d}, {w, 0, d}},  // right
        {{w, 0, d}, {0, 0, d}, {0, h, d}, {w, h, d}},  // front
        {{0, 0, d}, {0, h, d}, {0, h, 0}, {0, 0, 0}},  // left
    };
    std::vector<Primitive> quads;
    for (const auto& f : faces) quads.push_back({{0, 0, f[0]}, {0, 1, f[1]}, {1, 1, f[2]}, {1, 0, f[3]}});
    return quads;
}

// Blades and pyramid faces share their texture coordinates.
Primitive SpreadTriangle(Point a, Point b, Point c) { return {{0, 0, a}, {1, 1, b}, {0, 1, c}}; }

// Where each blade reaches is the pixel test's to check
// (composition_pixels_test.cpp); here each is a triangle from the fan's hub.
std::vector<Primitive> BladesFromTheHub(int count)
{
    const Primitive blade = {{0, 0, {0, 0, 0}}, {1, 1, {}, true}, {0, 1, {}, true}};
    return std::vector<Primitive>(static_cast<std::size_t>(count), blade);
}

std::vector<Primitive> PyramidFaces()
{
    const Point apex{0.85, 0.8, -0.85};
    return {SpreadTriangle({0, 0, 0}, apex, {1.7, 0, 0}), SpreadTriangle({1.7, 0, 0}, apex, {1.7, 0, -1.8}),
            SpreadTriangle({1.7, 0, -1.7}, apex, {0, 0, -1.7}), SpreadTriangle({0, 0, -1.7}, apex, {0, 0, 0})};
}

const Primitive gable = {{1, 0, {0, 0, 0}}, {1, 1, {0.9, -1, 0}}, {0, 0, {1.8, 0, 0}}};
const Colour fanColour{0.9, 0.9, 0.9};

const std::vector<ExpectedGroup> expectedGroups = {
    {"ground",
     {0.8, 0.8, 0.8},
     false,
     {{{-3, 0, 0},
       {{{0, 0, {-2.2, -1, 3}}, {0, 1, {-2.2, -1, -5.2}}, {1, 1, {8.5, -1, -5.2}}, {1, 0, {8.5, -1, 3}}}}}}},
    {"pillars",
     {0.5, 0.5, 0.5},
     false,
     {{{-1.1, -1, 0}, Box(0.4, 0.3, 1.2)},
      {{0.7, -1, 0}, Box(0.4, 0.3, 1.2)},
      {{0.7, -1, -2}, Box(0.4, 0.3, 1.2)},
      {{-1.1, -1, -2}, Box(0.4, 0.3, 1.2)}}},
    {"roof",
     {0.9, 0.9, 0.9},
     false,
     {{{-1.1, -1, -2},
       {{{0, 0, {0, 1.2, 0}}, {0, 1, {2.2, 1.2, 0}}, {1, 1, {2.2, 1.2, 2.3}}, {1, 0, {0, 1.2, 2.3}}}}}}},
    {"gables", {1, 1, 1}, false, {{{-0.9, 0.2, -2}, {gable}}, {{-0.9, 0.2, 0.3}, {gable}}}},
    {"axle", {0.7, 0.7, 0.7}, true, {{{0, 0, -2.1}, Box(0.02, 2.5, 0.02)}}},
    {"front fan", fanColour, true, {{{0, 0, 0.4}, BladesFromTheHub(4)}}},
    {"rear fan", fanColour, true, {{{0, 0, -2.1}, BladesFromTheHub(5)}}},
    {"pyramid", {0.5, 0.5, 0.5}, false, {{{-0.8, 0.2, 0}, PyramidFaces()}}},
};

struct Camera {
    float pitch, yaw, z;
};

double Radians(double degrees) { return degrees * M_PI / 180.0; }

Point RotateAboutX(Point p, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

Point RotateAboutY(Point p, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

Point RotateAboutZ(Point p, double degrees)
{
    const double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

Point ToEye(Point scene, const Camera& camera)
{
    Point p = RotateAboutY(RotateAboutX(scene, camera.pitch), camera.yaw);
    return {p.x, p.y, p.z + camera.z};
}

bool SamePlace(const Point& a, const Point& b)
{
    return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4 && std::fabs(a.z - b.z) < 1e-4;
}

Point FromEye(Point eye, const Camera& camera)
{
    return RotateAboutX(RotateAboutY({eye.x, eye.y, eye.z - camera.z}, -camera.yaw), -camera.pitch);
}

// A fed-back vertex is what feedback mode gives for one vertex, with the
// position taken back from window to eye coordinates.
struct FedBackVertex {
    Point eye;
    Colour colour;
    double s, t;
};
using FedBackPolygon = std::vector<FedBackVertex>;

// An orthographic box large enough that nothing is clipped, so every
// primitive comes back whole.
constexpr double orthoHalfSize = 20.0;

std::vector<FedBackPolygon> DrawFrameInFeedbackMode()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-orthoHalfSize, orthoHalfSize, -orthoHalfSize, orthoHalfSize, -orthoHalfSize, orthoHalfSize);
    glMatrixMode(GL_MODELVIEW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);

    std::vector<GLfloat> buffer(16384);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    DrawFrame();
    const GLint used = glRenderMode(GL_RENDER);

    auto toEye = [&](const GLfloat* v) {
        return Point{(2.0 * (v[0] - viewport[0]) / viewport[2] - 1.0) * orthoHalfSize,
                     (2.0 * (v[1] - viewport[1]) / viewport[3] - 1.0) * orthoHalfSize,
                     -(2.0 * v[2] - 1.0) * orthoHalfSize};
    };
    std::vector<FedBackPolygon> polygons;
    EXPECT_GT(used, 0) << "feedback buffer overflowed";
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLenum>(buffer[i]);
        EXPECT_EQ(token, static_cast<GLenum>(GL_POLYGON_TOKEN)) << "at " << i;
        if (token != GL_POLYGON_TOKEN) break;
        const int count = static_cast<int>(buffer[i + 1]);
        i += 2;
        FedBackPolygon polygon;
        for (int k = 0; k < count; ++k, i += 11) {
            // Each vertex is x y z, r g b a, s t r q.
            const GLfloat* v = &buffer[i];
            polygon.push_back({toEye(v), {v[3], v[4], v[5]}, v[7], v[8]});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// Mesa hands every quad (a, b, c, d) back as the triangles (a, b, d) and
// (b, c, d).
std::vector<Primitive> AsFedBack(const Primitive& primitive)
{
    if (primitive.size() == 3) return {primitive};
    const auto& q = primitive;
    return {{q[0], q[1], q[3]}, {q[1], q[2], q[3]}};
}

::testing::AssertionResult Matches(const FedBackPolygon& got, const Primitive& expected, const Colour& colour,
                                   const Camera& camera, double spin, const Point& offset)
{
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " vertices instead of " << expected.size();
    for (std::size_t k = 0; k < got.size(); ++k) {
        const TexPoint& e = expected[k];
        const Point scene = RotateAboutZ({e.p.x + offset.x, e.p.y + offset.y, e.p.z + offset.z}, spin);
        const Point eye = ToEye(scene, camera);
        const FedBackVertex& v = got[k];
        const bool placed = e.anywhere || SamePlace(v.eye, eye);
        const bool textured = v.s == e.s && v.t == e.t;
        const bool coloured = std::fabs(v.colour.r - colour.r) < 1e-3 && std::fabs(v.colour.g - colour.g) < 1e-3 &&
                              std::fabs(v.colour.b - colour.b) < 1e-3;
        if (!placed || !textured || !coloured)
            return ::testing::AssertionFailure()
                   << "vertex " << k << ": eye (" << v.eye.x << ", " << v.eye.y << ", " << v.eye.z << ") want ("
                   << eye.x << ", " << eye.y << ", " << eye.z << "); texture (" << v.s << ", " << v.t << ") want ("
                   << e.s << ", " << e.t << "); colour (" << v.colour.r << ", " << v.colour.g << ", " << v.colour.b
                   << ") want (" << colour.r << ", " << colour.g << ", " << colour.b << ")";
    }
    return ::testing::AssertionSuccess();
}

// Expects the rear fan to be the front fan's four blades again, 2.5 further
// back (the spin turns both about the z axis alike), and then its blade 1 once
// more.
void ExpectRearFanRepeatsTheFront(const std::vector<FedBackPolygon>& polygons, std::size_t front, std::size_t rear,
                                  const Camera& camera)
{
    for (std::size_t blade = 0; blade < 5; ++blade) {
        const FedBackPolygon& again = polygons.at(rear + blade);
        const FedBackPolygon& first = polygons.at(front + blade % 4);
        for (std::size_t k = 0; k < 3; ++k) {
            const Point was = FromEye(first[k].eye, camera), is = FromEye(again[k].eye, camera);
            EXPECT_TRUE(SamePlace(is, {was.x, was.y, was.z - 2.5}))
                << "rear blade " << blade + 1 << ", vertex " << k << ": (" << is.x << ", " << is.y << ", " << is.z
                << ") for the front's (" << was.x << ", " << was.y << ", " << was.z << ")";
        }
    }
}

// Returns the front fan's corners in scene coordinates with the spin taken out,
// which are the same in every frame.
std::vector<Point> UnspunFrontFan(const std::vector<FedBackPolygon>& polygons, std::size_t front,
                                  const Camera& camera, double spin)
{
    std::vector<Point> corners;
    for (std::size_t blade = 0; blade < 4; ++blade)
        for (const FedBackVertex& corner : polygons.at(front + blade))
            corners.push_back(RotateAboutZ(FromEye(corner.eye, camera), -spin));
    return corners;
}

// Compares a whole frame with the table, drawn at `camera` and `spin`;
// returns UnspunFrontFan.
std::vector<Point> ExpectFrame(const std::vector<FedBackPolygon>& polygons, const Camera& camera, double spin)
{
    std::size_t next = 0, frontFan = 0, rearFan = 0;
    int quads = 0, triangles = 0, vertices = 0;
    for (const ExpectedGroup& group : expectedGroups) {
        SCOPED_TRACE(group.name);
        if (group.name == std::string("front fan")) frontFan = next;
        if (group.name == std::string("rear fan")) rearFan = next;
        for (std::size_t part = 0; part < group.parts.size(); ++part) {
            for (std::size_t n = 0; n < group.parts[part].primitives.size(); ++n) {
                const Primitive& primitive = group.parts[part].primitives[n];
                (primitive.size() == 4 ? quads : triangles) += 1;
                vertices += static_cast<int>(primitive.size());
                for (const Primitive& piece : AsFedBack(primitive)) {
                    if (next >= polygons.size()) {
                        ADD_FAILURE() << "frame ends early";
                        return {};
                    }
                    EXPECT_TRUE(Matches(polygons[next++], piece, group.colour, camera, group.spins ? spin : 0.0,
                                        group.parts[part].offset))
                        << "part " << part << ", primitive " << n;
                }
            }
        }
    }
    EXPECT_EQ(next, polygons.size()) << "more primitives than the scene has";
    ExpectRearFanRepeatsTheFront(polygons, frontFan, rearFan, camera);
    return UnspunFrontFan(polygons, frontFan, camera, spin);
    EXPECT_EQ(quads, 32);
    EXPECT_EQ(triangles, 15);
    EXPECT_EQ(vertices, 173);
}

class CompositionTest : public ViewerTest {
protected:
    // Feedback needs no pixels, so a small buffer will do.
    void CreateSmallViewer()
    {
        InstallAllTextures();
        ASSERT_TRUE(CreateViewerWindow(windowTitle, 64, 48, displayBits, false));
    }
};

TEST_F(CompositionTest, FrameSendsTheTablesGeometryFromTheCameraAndSpin)
{
    CreateSmallViewer();
    struct Case {
        const char* name;
        Camera camera;
        int framesBefore;
    };
    const Case cases[] = {
        {"starting camera, first frame", {0.0f, 0.0f, -4.0f}, 0},
        // Pitch is applied to the scene before yaw; the spin has reached 30.5.
        {"turned, tilted and zoomed camera", {25.0f, -40.0f, -6.5f}, 61},
    };
    std::vector<std::vector<Point>> frontFans;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spinAngle = 0.0f;
        for (int i = 0; i < c.framesBefore; ++i) DrawFrame();
        cameraPitch = c.camera.pitch;
        cameraYaw = c.camera.yaw;
        cameraZ = c.camera.z;
        frontFans.push_back(ExpectFrame(DrawFrameInFeedbackMode(), c.camera, 0.5 * c.framesBefore));
    }
    // The fans turn with the spin, as the axle does.
    ASSERT_EQ(frontFans[0].size(), frontFans[1].size());
    for (std::size_t k = 0; k < frontFans[0].size(); ++k) {
        const Point first = frontFans[0][k], later = frontFans[1][k];
        EXPECT_TRUE(SamePlace(first, later)) << "front fan corner " << k << " is not where the spin turned it";
    }
}

TEST_F(CompositionTest, SpinStaysWithinOneTurnSoTheFansNeverStop)
{
    CreateSmallViewer();
    // The angle goes from 0 through a full turn and on, 0.5 per frame,
    // wrapped at 360.
    for (int frame = 1; frame <= 800; ++frame) {
        DrawScene();
        ASSERT_EQ(spinAngle, std::fmod(0.5f * static_cast<float>(frame), 360.0f)) << "frame " << frame;
    }
    // A float that only grew would have stalled here, where 0.5 is below its
    // precision; the wrapped angle keeps turning.
    struct Case {
        float start, afterOneFrame;
    };
    for (Case c : {Case{359.5f, 0.0f}, Case{359.75f, 0.25f}, Case{8388608.0f, 248.0f}}) {
        spinAngle = c.start;
        DrawScene();
        EXPECT_EQ(spinAngle, c.afterOneFrame) << "from " << c.start;
        DrawScene();
        EXPECT_EQ(spinAngle, c.afterOneFrame + 0.5f) << "from " << c.start;
    }
}

TEST_F(CompositionTest, SpinAdvancesOnlyWithDrawnFrames)
{
    InstallAllTextures();
    headless::SetIdlePassLimit(200);
    float whenMinimised = -1, beforeRestore = -1, afterViewReset = -1;
    int drawnBeforeRestore = -1, drawnAfterViewReset = -1;
    headless::OnQueueEmpty([&](int pass) {
        switch (pass) {
        case 4:
            whenMinimised = spinAngle;
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1));
            break;
        case 12:
            beforeRestore = spinAngle;
            drawnBeforeRestore = headless::SwapCount();
            headless::QueueMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0));
            headless::QueueKeyDown('O');
            break;
        case 15:
            afterViewReset = spinAngle;
            drawnAfterViewReset = headless::SwapCount();
            headless::QueueKeyUp('O');
            headless::QueueKeyDown(VK_F1);
            break;
        case 20: headless::QueueMessage(WM_CLOSE); break;
        }
    });
    EXPECT_EQ(RunViewer(), 0);
    EXPECT_EQ(whenMinimised, 2.0f);
    EXPECT_EQ(drawnBeforeRestore, 4);
    EXPECT_EQ(beforeRestore, 2.0f);
    EXPECT_EQ(drawnAfterViewReset, 7);
    EXPECT_EQ(afterViewReset, 3.5f);
    EXPECT_EQ(headless::SwapCount(), 12);
    EXPECT_EQ(spinAngle, 6.0f);  // carried through the F1 switch
}

}  // namespace
