/*
 * Draws the scene from constant tables: vertices form batches, steps place, colour, texture or
 * draw them, and steps form groups. DrawScene walks the groups in table order; each starts again
 * from the camera's matrix, and its steps then run in sequence, every translation or spin adding
 * to those before it. Colour and bound texture are GL state that outlives a group, so the order of
 * groups matters too. The camera values and spinAngle are shared state read while drawing; the
 * angle moves on only after the last group.
 */
#include "scene/composition.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "state/viewer_state.h"

namespace {

struct Vec3 {
    GLfloat x, y, z;
};

struct Vertex {
    GLfloat s, t;
    Vec3 position;
};

// A batch is one glBegin/glEnd run.
struct Batch {
    GLenum mode;
    const Vertex* vertices;
    // GL drops an incomplete last shape, so the count must be a multiple of 4 for GL_QUADS and of
    // 3 for GL_TRIANGLES.
    std::size_t count;
};

// N is deduced from the array itself, so the count follows when vertices are added or removed.
template <std::size_t N>
constexpr Batch MakeBatch(GLenum mode, const Vertex (&vertices)[N])
{
    return {mode, vertices, N};
}

constexpr Vertex groundQuad[] = {
    {0, 0, {-2.2f, -1, 3}}, {0, 1, {-2.2f, -1, -5.2f}}, {1, 1, {8.5f, -1, -5.2f}}, {1, 0, {8.5f, -1, 3}}};
constexpr Vertex roofQuad[] = {
    {0, 0, {0, 1.2f, 0}}, {0, 1, {2.2f, 1.2f, 0}}, {1, 1, {2.2f, 1.2f, 2.3f}}, {1, 0, {0, 1.2f, 2.3f}}};
constexpr Vertex gableTriangle[] = {{1, 0, {0, 0, 0}}, {1, 1, {0.9f, -1, 0}}, {0, 0, {1.8f, 0, 0}}};

// Each blade is the one before it turned a quarter turn about z: the corner (0.35, 0.05) here
// becomes (-0.05, 0.35) in the next. All four meet at the origin, which is the point Spin turns
// them about.
constexpr Vertex blade1[] = {{0, 0, {0, 0, 0}}, {1, 1, {0.35f, 0.05f, 0}}, {0, 1, {0.35f, 0, 0}}};
constexpr Vertex blade2[] = {{0, 0, {0, 0, 0}}, {1, 1, {0, 0.35f, 0}}, {0, 1, {-0.05f, 0.35f, 0}}};
constexpr Vertex blade3[] = {{0, 0, {0, 0, 0}}, {1, 1, {-0.35f, -0.05f, 0}}, {0, 1, {-0.35f, 0, 0}}};
constexpr Vertex blade4[] = {{0, 0, {0, 0, 0}}, {1, 1, {0.05f, -0.35f, 0}}, {0, 1, {0, -0.35f, 0}}};

// The apex stands over the middle of the 1.7 by 1.7 base, as 0.85 is half of 1.7.
constexpr Vec3 apex = {0.85f, 0.8f, -0.85f};
// The second face's back corner sits at z -1.8 while the base is 1.7 deep.
constexpr Vertex pyramidFaces[] = {
    {0, 0, {0, 0, 0}},        {1, 1, apex}, {0, 1, {1.7f, 0, 0}},
    {0, 0, {1.7f, 0, 0}},     {1, 1, apex}, {0, 1, {1.7f, 0, -1.8f}},
    {0, 0, {1.7f, 0, -1.7f}}, {1, 1, apex}, {0, 1, {0, 0, -1.7f}},
    {0, 0, {0, 0, -1.7f}},    {1, 1, apex}, {0, 1, {0, 0, 0}},
};

constexpr Batch ground = MakeBatch(GL_QUADS, groundQuad);
constexpr Batch roof = MakeBatch(GL_QUADS, roofQuad);
constexpr Batch gable = MakeBatch(GL_TRIANGLES, gableTriangle);
constexpr Batch blades[] = {MakeBatch(GL_TRIANGLES, blade1), MakeBatch(GL_TRIANGLES, blade2),
                            MakeBatch(GL_TRIANGLES, blade3), MakeBatch(GL_TRIANGLES, blade4)};
constexpr Batch pyramid = MakeBatch(GL_TRIANGLES, pyramidFaces);

enum class StepKind { Translate, Spin, Colour, Bind, Box, Draw };

// Only the fields its kind uses are read; the functions below zero the others.
struct Step {
    StepKind kind;
    // The value is an offset, a colour, or a box size (w, d, h).
    Vec3 value;
    // A Bind step binds this slot's texture.
    int textureSlot;
    // A Draw step draws this batch.
    const Batch* batch;
};

constexpr Step Translate(GLfloat x, GLfloat y, GLfloat z) { return {StepKind::Translate, {x, y, z}, 0, nullptr}; }
constexpr Step Spin() { return {StepKind::Spin, {}, 0, nullptr}; }
constexpr Step Colour(GLfloat r, GLfloat g, GLfloat b) { return {StepKind::Colour, {r, g, b}, 0, nullptr}; }
constexpr Step Bind(int slot) { return {StepKind::Bind, {}, slot, nullptr}; }
constexpr Step Box(GLfloat w, GLfloat d, GLfloat h) { return {StepKind::Box, {w, d, h}, 0, nullptr}; }
// The step keeps the batch's address, so the batch must outlive it: pass a named constant, not a
// temporary.
constexpr Step Draw(const Batch& batch) { return {StepKind::Draw, {}, 0, &batch}; }

constexpr Step groundSteps[] = {Translate(-3, 0, 0), Colour(0.8f, 0.8f, 0.8f), Bind(0), Draw(ground)};
constexpr Step pillarSteps[] = {Colour(0.5f, 0.5f, 0.5f), Bind(1),
                                Translate(-1.1f, -1, 0),  Box(0.4f, 0.3f, 1.2f),
                                Translate(1.8f, 0, 0),    Box(0.4f, 0.3f, 1.2f),
                                Translate(0, 0, -2),      Box(0.4f, 0.3f, 1.2f),
                                Translate(-1.8f, 0, 0),   Box(0.4f, 0.3f, 1.2f)};
// The roof lies on the pillars' tops at y -1 + 1.2 = 0.2, and spans x -1.1 to 1.1 and z -2 to 0.3,
// their outer edges.
constexpr Step roofSteps[] = {Bind(1), Translate(-1.1f, -1, -2), Colour(0.9f, 0.9f, 0.9f), Draw(roof)};
constexpr Step gableSteps[] = {Bind(2),     Colour(1, 1, 1),       Translate(-0.9f, 0.2f, -2),
                               Draw(gable), Translate(0, 0, 2.3f), Draw(gable)};
// The axle runs from z -2.1 to -2.1 + 2.5 = 0.4, the depths at which the two fans are drawn.
// Spinning before the move is harmless because the move is along the spin axis.
constexpr Step axleSteps[] = {Spin(), Translate(0, 0, -2.1f), Bind(1), Colour(0.7f, 0.7f, 0.7f),
                              Box(0.02f, 2.5f, 0.02f)};
constexpr Step frontFanSteps[] = {Bind(3),         Colour(0.9f, 0.9f, 0.9f), Translate(0, 0, 0.4f),
                                  Spin(),          Draw(blades[0]),          Draw(blades[1]),
                                  Draw(blades[2]), Draw(blades[3])};
// Blade 1 is drawn twice, which shows when blending is on.
constexpr Step rearFanSteps[] = {Colour(0.9f, 0.9f, 0.9f), Translate(0, 0, -2.1f), Spin(),
                                 Draw(blades[0]),          Draw(blades[1]),        Draw(blades[2]),
                                 Draw(blades[3]),          Draw(blades[0])};
constexpr Step pyramidSteps[] = {Translate(-0.8f, 0.2f, 0), Bind(5), Colour(0.5f, 0.5f, 0.5f), Draw(pyramid)};

struct Group {
    const Step* steps;
    std::size_t count;
};

template <std::size_t N>
constexpr Group MakeGroup(const Step (&steps)[N])
{
    return {steps, N};
}

// The rear fan binds no texture and takes the one the front fan bound, so no group with a Bind
// step may come between them.
constexpr Group sceneGroups[] = {MakeGroup(groundSteps),  MakeGroup(pillarSteps), MakeGroup(roofSteps),
                                 MakeGroup(gableSteps),   MakeGroup(axleSteps),   MakeGroup(frontFanSteps),
                                 MakeGroup(rearFanSteps), MakeGroup(pyramidSteps)};

// These are the corners of the unit box, scaled by (w, h, d); texture
// coordinates are the same for every face.
constexpr Vec3 boxFaces[6][4] = {
    {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}},  // bottom
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},  // back
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // top
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},  // right
    {{1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}},  // front
    {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}},  // left
};
constexpr GLfloat boxFaceTexCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// At half a degree a frame, a full turn takes 720 frames, so the speed follows the frame rate.
constexpr GLfloat spinStep = 0.5f;
constexpr GLfloat fullTurn = 360.0f;

void DrawBatch(const Batch& batch)
{
    glBegin(batch.mode);
    for (std::size_t i = 0; i < batch.count; ++i) {
        const Vertex& v = batch.vertices[i];
        // glVertex3f takes the texture coordinate current at that moment, so the coordinate has to
        // be set first.
        glTexCoord2f(v.s, v.t);
        glVertex3f(v.position.x, v.position.y, v.position.z);
    }
    glEnd();
}

void ApplyStep(const Step& step)
{
    const Vec3& v = step.value;
    switch (step.kind) {
    case StepKind::Translate: glTranslatef(v.x, v.y, v.z); break;
    case StepKind::Spin: glRotatef(spinAngle, 0.0f, 0.0f, 1.0f); break;
    case StepKind::Colour: glColor3f(v.x, v.y, v.z); break;
    // A slot whose picture did not load holds 0, which binds GL's default texture rather than
    // leaving the previous one in force.
    case StepKind::Bind: glBindTexture(GL_TEXTURE_2D, textureIds[step.textureSlot]); break;
    case StepKind::Box: DrawTexturedBox(v.x, v.y, v.z); break;
    case StepKind::Draw: DrawBatch(*step.batch); break;
    }
}

void DrawGroup(const Group& group)
{
    // Reloading the matrix here discards the previous group's moves, so no group needs to undo its
    // own.
    ApplyCamera();
    for (std::size_t i = 0; i < group.count; ++i) ApplyStep(group.steps[i]);
}

// The angle is kept within one turn: a float that grew without bound would
// stop changing once 0.5 falls below its precision, and the fans would stand
// still.
void AdvanceSpin() { spinAngle = std::fmod(spinAngle + spinStep, fullTurn); }

}  // namespace

void DrawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    DrawScene();
}

void DrawScene()
{
    // The clear colour shows from the next frame on; this one was cleared
    // already.
    glClearColor(0.2f, 0.2f, 0.5f, 0.0f);
    for (const Group& group : sceneGroups) DrawGroup(group);
    // Advancing after the loop gives the axle and both fans the same angle within a frame.
    AdvanceSpin();
}

// GL applies the last call to a vertex first: pitch about x, then yaw about y, then the shift
// along z. The scene therefore turns about its own origin, not about the eye. The calls act on the
// current matrix, which ResizeView leaves as the modelview.
void ApplyCamera()
{
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, cameraZ);
    glRotatef(cameraYaw, 0.0f, 1.0f, 0.0f);
    glRotatef(cameraPitch, 1.0f, 0.0f, 0.0f);
}

// The origin is the box's low corner, not its centre, and the box grows towards positive x, y and
// z. Height goes to y and depth to z, although depth comes first in the parameters.
void DrawTexturedBox(float w, float d, float h)
{
    glBegin(GL_QUADS);
    for (const auto& face : boxFaces) {
        for (int corner = 0; corner < 4; ++corner) {
            glTexCoord2f(boxFaceTexCoords[corner][0], boxFaceTexCoords[corner][1]);
            glVertex3f(face[corner].x * w, face[corner].y * h, face[corner].z * d);
        }
    }
    glEnd();
}
