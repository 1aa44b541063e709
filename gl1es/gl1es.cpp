// This file is gl1es: it gives the GL 1.x and GLU calls the scene makes, on
// GLES 2 and WebGL 1.
//
// Implemented features:
//  [X] glBegin/glEnd with GL_TRIANGLES and GL_QUADS, gathered into one vertex
//      buffer; quads split into triangles as Mesa splits them, which depends
//      on whether the run is clipped. glVertex3f, glTexCoord2f, glColor3f
//      (the colour taken in 8 bits per channel, as Mesa takes it).
//  [X] The modelview and projection matrices: glMatrixMode, glLoadIdentity,
//      glTranslatef, glRotatef, gluPerspective.
//  [X] One light, GL_LIGHT1, per vertex, with GL's default material (ambient
//      0.2, diffuse 0.8, no specular or emission) and light model (ambient 0.2,
//      no local viewer, one side): glLightfv with GL_DIFFUSE and GL_POSITION,
//      directional or positional as given, the position taken through the
//      modelview of the call. The normal is GL's initial one, (0, 0, 1), taken
//      through the modelview of each glEnd.
//  [X] Fog per pixel from the eye's distance along z (as Mesa counts it):
//      GL_LINEAR, GL_EXP and GL_EXP2: glFogi and glFogf with GL_FOG_MODE,
//      glFogf with GL_FOG_DENSITY, GL_FOG_START and GL_FOG_END, glFogfv with
//      GL_FOG_COLOR.
//  [X] Texturing with GL_MODULATE; texture object 0 draws untextured, as an
//      incomplete texture does in GL 1.x.
//  [X] glTexImage2D with internal format 3 (as GL_RGB) or 4 (as GL_RGBA);
//      any other goes to GLES 2 as it is, which takes GL_ALPHA, GL_LUMINANCE,
//      GL_LUMINANCE_ALPHA, GL_RGB and GL_RGBA, each with the same format.
//  [X] gluBuild2DMipmaps with GLU's own levels, other sizes than powers of two
//      scaled as GLU scales them, for GL_RGB and GL_RGBA bytes. Under an unpack
//      alignment above 1, GLU skews its levels whose rows are not a multiple
//      of it; these come out as meant.
//  [X] glEnable/glDisable of GL_TEXTURE_2D, GL_LIGHTING, GL_LIGHT1 and GL_FOG;
//      everything else, blending and the depth test among them, goes to GLES 2.
//  [X] glClearDepth; glShadeModel(GL_SMOOTH) and glHint accepted and ignored.
//  [X] Each new context's general shader program, which takes every state
//      through uniforms, compiled and linked in Gl1esStartContext, which
//      writes the driver's log to standard error and fails where it is
//      refused; a program specialised for each state of lighting, texturing
//      and fog made at the first draw in that state, the general one drawing
//      where the driver refuses it; each draw sends only the uniforms that
//      changed since the one before in its program.
//  [X] The calls GLES 2 has as they are (glClear, glClearColor, glViewport,
//      glBlendFunc, glDepthFunc, glGenTextures, glTexParameteri, glPixelStorei,
//      glGetIntegerv) are GLES 2's own.
// Missing features:
//  [ ] Every other GL 1.x call, mode and parameter: other primitives, normals,
//      materials, colour material, other lights and light values, glPushMatrix
//      and glPopMatrix, texture environments other than GL_MODULATE, flat
//      shading, fog coordinates. Calls with values outside those above are
//      ignored; nothing sets glGetError for them.
//  [ ] A texture whose sides are not powers of two drawn with GL_REPEAT: WebGL 1
//      refuses it, so glTexImage2D gives such a texture GL_CLAMP_TO_EDGE.
//  [ ] Texture object 0 with an image of its own.
//  [ ] More than one context at a time (see Gl1esStartContext in gl1es.h).
#include <GL/gl.h>
#include <GL/glu.h>
#include <GLES2/gl2.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl1es/gl1es.h"
#include "gl1es/gles2_entry.h"
#include "gl1es/glu_mipmaps.h"

namespace {

// A matrix is kept column-major, as GL keeps them.
struct Matrix {
    float m[16];
};

constexpr Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix product{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    return product;
}

// Multiplies (x, y, z, w) by the matrix.
void Transform(const Matrix& a, const float in[4], float out[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

struct Vertex {
    float position[3];
    float texCoord[2];
    float colour[4];
};

enum class FogMode { linear, exp, exp2 };

// The state is GL 1.x's, with its initial values.
struct State {
    Matrix modelview = identity;
    Matrix projection = identity;
    GLenum matrixMode = GL_MODELVIEW;
    float colour[4] = {1, 1, 1, 1};
    float texCoord[2] = {0, 0};
    bool texturing = false;
    GLuint boundTexture = 0;
    bool lighting = false;
    bool lightOn = false;
    float lightDiffuse[3] = {0, 0, 0};
    float lightPosition[4] = {0, 0, 1, 0};
    bool fog = false;
    FogMode fogMode = FogMode::exp;
    float fogDensity = 1;
    float fogStart = 0;
    float fogEnd = 1;
    float fogColour[3] = {0, 0, 0};
};

// These are GL's default material and light model, with light 1's ambient
// (none).
constexpr float materialAmbient = 0.2f;
constexpr float materialDiffuse = 0.8f;
constexpr float modelAmbient = 0.2f;

State state;
GLenum primitive = 0;
// These are the vertices gathered since glBegin.
std::vector<Vertex> gathered;
// These are the quads among them as triangles.
std::vector<Vertex> split;

const char* const vertexShader = R"(
attribute vec3 position;
attribute vec2 texCoord;
attribute vec4 colour;
uniform mat4 modelviewProjection;
uniform mat4 modelview;
#ifdef SPECIALISED
const bool lit = LIT;
#else
uniform bool lit;
#endif
uniform vec3 eyeNormal;
uniform vec4 lightPosition;
uniform vec3 ambientLight;
uniform vec3 diffuseLight;
varying vec4 shade;
varying vec2 texel;
varying float eyeDistance;
void main() {
    vec4 eye = modelview * vec4(position, 1.0);
    gl_Position = modelviewProjection * vec4(position, 1.0);
    eyeDistance = abs(eye.z);
    texel = texCoord;
    if (lit) {
        vec3 toLight = lightPosition.w == 0.0 ? lightPosition.xyz : lightPosition.xyz / lightPosition.w - eye.xyz / eye.w;
        float facing = max(dot(eyeNormal, normalize(toLight)), 0.0);
        shade = vec4(clamp(ambientLight + diffuseLight * facing, 0.0, 1.0), 1.0);
    } else {
        // In 8 bits, as Mesa's GL 1.x hands the current colour to texturing.
        shade = floor(colour * 255.0 + 0.5) / 255.0;
    }
}
)";

const char* const fragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#ifdef SPECIALISED
const bool textured = TEXTURED;
const int fogMode = FOG_MODE;
#else
uniform bool textured;
uniform int fogMode;
#endif
uniform sampler2D picture;
uniform float fogDensity;
uniform float fogStart;
uniform float fogEnd;
uniform vec3 fogColour;
varying vec4 shade;
varying vec2 texel;
varying float eyeDistance;
void main() {
    vec4 colour = shade;
    if (textured) colour *= texture2D(picture, texel);
    if (fogMode != 0) {
        float share;
        if (fogMode == 1) {
            share = (fogEnd - eyeDistance) / (fogEnd - fogStart);
        } else if (fogMode == 2) {
            share = exp(-fogDensity * eyeDistance);
        } else {
            float d = fogDensity * eyeDistance;
            share = exp(-d * d);
        }
        colour.rgb = mix(fogColour, colour.rgb, clamp(share, 0.0, 1.0));
    }
    gl_FragColor = colour;
}
)";

// Uniform holds a uniform's location and the value last sent to it in the
// current context, so that a draw sends only what changed.
template <typename Value, std::size_t count>
struct Uniform {
    GLint location = -1;
    Value value[count] = {};
    bool sent = false;
};

void Upload(const Uniform<GLint, 1>& u) { glUniform1i(u.location, u.value[0]); }

void Upload(const Uniform<GLfloat, 1>& u) { glUniform1f(u.location, u.value[0]); }

void Upload(const Uniform<GLfloat, 3>& u) { glUniform3fv(u.location, 1, u.value); }

void Upload(const Uniform<GLfloat, 4>& u) { glUniform4fv(u.location, 1, u.value); }

void Upload(const Uniform<GLfloat, 16>& u) { glUniformMatrix4fv(u.location, 1, GL_FALSE, u.value); }

// Given keeps the value out of the deduction, so that the uniform alone
// gives its type.
template <typename Value>
struct Given {
    using type = Value;
};

// Sends `value` unless the uniform holds it already.
template <typename Value, std::size_t count>
void Send(Uniform<Value, count>& uniform, const typename Given<Value[count]>::type& value)
{
    // The bits are compared, not the values, so that a value that differs in
    // any bit (-0 for 0) is sent and a NaN kept is not sent again.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (uniform.sent && std::memcmp(uniform.value, value, sizeof uniform.value) == 0) return;
    std::memcpy(uniform.value, value, sizeof uniform.value);
    uniform.sent = true;
    Upload(uniform);
}

// Program holds a linked program of the layer's shaders and its uniforms. A
// specialised one has lighting, texturing and the fog mode fixed in its
// source, so that the driver compiles no branch on them for every pixel;
// `refused` marks one the driver did not take.
struct Program {
    GLuint id = 0;
    bool refused = false;
    Uniform<GLfloat, 16> modelviewProjection, modelview;
    Uniform<GLint, 1> lit, textured, fogMode;
    Uniform<GLfloat, 3> eyeNormal, ambientLight, diffuseLight, fogColour;
    Uniform<GLfloat, 4> lightPosition;
    Uniform<GLfloat, 1> fogDensity, fogStart, fogEnd;
};

// A program takes one of this many fog modes, 0 for none.
constexpr int fogModeCount = 4;

// Renderer holds the programs and the vertex buffer of the current context.
// The general program, which takes every state through its uniforms, is 0
// until Gl1esStartContext has made it; each specialised one is made at the
// first draw in its state, and where the driver refuses it the general one
// draws in its place.
struct Renderer {
    Program general;
    Program specialised[2 * 2 * fogModeCount];
    Program* current = nullptr;
    GLuint buffer = 0;
    // The buffer's capacity counts vertices.
    GLsizei capacity = 0;
    GLsizei used = 0;
};

Renderer renderer;

template <typename Value, std::size_t count>
void Locate(const Program& program, Uniform<Value, count>& uniform, const char* name)
{
    uniform.location = glGetUniformLocation(program.id, name);
}

// Returns the driver's log of a shader or program, without its last line's end.
std::string InfoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0) getLog(object, length, &written, &log[0]);
    log.resize(static_cast<std::size_t>(written));
    while (!log.empty() && (log.back() == '\n' || log.back() == '\0')) log.pop_back();
    return log;
}

// Writes what the driver refused, with its log, to standard error.
void ReportRefusal(const char* what, const std::string& log)
{
    std::fprintf(stderr, "Cannot %s: %s\n", what, log.empty() ? "the driver gives no reason" : log.c_str());
}

// Returns the compiled shader, or 0 where the driver refuses the source with
// the `defines` before it.
GLuint CompileShader(GLenum kind, const std::string& defines, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    const char* const parts[] = {defines.c_str(), source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    ReportRefusal(kind == GL_VERTEX_SHADER ? "compile the GL layer's vertex shader"
                                           : "compile the GL layer's fragment shader",
                  InfoLog(shader, glGetShaderiv, glGetShaderInfoLog));
    glDeleteShader(shader);
    return 0;
}

enum Attribute : GLuint { positionAttribute, texCoordAttribute, colourAttribute };

// Returns the linked program of the shaders with the `defines` before them,
// or 0 where the driver refuses a shader or the link. The shaders go once it
// is linked: the program keeps what it needs.
GLuint LinkProgram(const std::string& defines)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, defines, vertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines, fragmentShader);
    if (vertex == 0 || fragment == 0) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, positionAttribute, "position");
    glBindAttribLocation(program, texCoordAttribute, "texCoord");
    glBindAttribLocation(program, colourAttribute, "colour");
    glLinkProgram(program);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    ReportRefusal("link the GL layer's shader program", InfoLog(program, glGetProgramiv, glGetProgramInfoLog));
    glDeleteProgram(program);
    return 0;
}

// Makes `p` current with its uniforms located; returns false, with `p`
// marked refused, where the driver refuses it.
bool MakeProgram(Program& p, const std::string& defines)
{
    p = Program{};
    p.id = LinkProgram(defines);
    p.refused = p.id == 0;
    if (p.refused) return false;
    glUseProgram(p.id);
    renderer.current = &p;
    Locate(p, p.modelviewProjection, "modelviewProjection");
    Locate(p, p.modelview, "modelview");
    Locate(p, p.lit, "lit");
    Locate(p, p.eyeNormal, "eyeNormal");
    Locate(p, p.lightPosition, "lightPosition");
    Locate(p, p.ambientLight, "ambientLight");
    Locate(p, p.diffuseLight, "diffuseLight");
    Locate(p, p.textured, "textured");
    Locate(p, p.fogMode, "fogMode");
    Locate(p, p.fogDensity, "fogDensity");
    Locate(p, p.fogStart, "fogStart");
    Locate(p, p.fogEnd, "fogEnd");
    Locate(p, p.fogColour, "fogColour");
    glUniform1i(glGetUniformLocation(p.id, "picture"), 0);
    return true;
}

// Returns false where the driver refuses the general program; nothing is
// drawn then.
bool MakeRenderer()
{
    Renderer& r = renderer;
    r = Renderer{};
    if (!MakeProgram(r.general, "")) return false;
    glGenBuffers(1, &r.buffer);
    return true;
}

// Returns the program for a draw in this state, made current: the
// specialised one, or the general one where the driver refuses that.
Program& UseProgram(bool lit, bool textured, int fogMode)
{
    Program& p = renderer.specialised[(fogMode * 2 + (textured ? 1 : 0)) * 2 + (lit ? 1 : 0)];
    if (p.id == 0 && !p.refused) {
        const std::string defines = std::string("#define SPECIALISED\n#define LIT ") + (lit ? "true" : "false") +
                                    "\n#define TEXTURED " + (textured ? "true" : "false") + "\n#define FOG_MODE " +
                                    std::to_string(fogMode) + "\n";
        MakeProgram(p, defines);
    }
    Program& chosen = p.refused ? renderer.general : p;
    if (renderer.current != &chosen) glUseProgram(chosen.id);
    renderer.current = &chosen;
    return chosen;
}

// Makes room for `count` more vertices: a full buffer is orphaned and filled
// anew, so that no draw waits for the ones before it.
void ReserveVertices(GLsizei count)
{
    Renderer& r = renderer;
    glBindBuffer(GL_ARRAY_BUFFER, r.buffer);
    if (r.used + count <= r.capacity) return;
    if (count > r.capacity) r.capacity = count > 4096 ? count : 4096;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(r.capacity * sizeof(Vertex)), nullptr, GL_DYNAMIC_DRAW);
    r.used = 0;
    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glVertexAttribPointer(positionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          offset(offsetof(Vertex, position)));
    glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          offset(offsetof(Vertex, texCoord)));
    glVertexAttribPointer(colourAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, colour)));
    glEnableVertexAttribArray(positionAttribute);
    glEnableVertexAttribArray(texCoordAttribute);
    glEnableVertexAttribArray(colourAttribute);
}

// Gives GL's initial normal (0, 0, 1) in eye space: the third row of the
// inverse of the modelview's upper 3 x 3, that is the cross product of its
// first two columns over the determinant. It does no GL_NORMALIZE, as in GL's
// initial state.
void EyeNormal(const Matrix& mv, float normal[3])
{
    const float* a = &mv.m[0];
    const float* b = &mv.m[4];
    const float* c = &mv.m[8];
    const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float determinant = cross[0] * c[0] + cross[1] * c[1] + cross[2] * c[2];
    for (int i = 0; i < 3; ++i) normal[i] = cross[i] / determinant;
}

void SetLightUniforms(Program& p)
{
    const bool lit = state.lighting;
    Send(p.lit, {lit});
    if (!lit) return;
    float normal[3];
    EyeNormal(state.modelview, normal);
    Send(p.eyeNormal, normal);
    Send(p.lightPosition, state.lightPosition);
    const float ambient = modelAmbient * materialAmbient;
    Send(p.ambientLight, {ambient, ambient, ambient});
    const float on = state.lightOn ? materialDiffuse : 0.0f;
    Send(p.diffuseLight, {state.lightDiffuse[0] * on, state.lightDiffuse[1] * on, state.lightDiffuse[2] * on});
}

// Returns the fog mode as the shaders number it, 0 for none.
int FogModeNumber()
{
    if (!state.fog) return 0;
    return state.fogMode == FogMode::linear ? 1 : state.fogMode == FogMode::exp ? 2 : 3;
}

void SetFogUniforms(Program& p, int fogMode)
{
    Send(p.fogMode, {fogMode});
    if (fogMode == 0) return;
    Send(p.fogDensity, {state.fogDensity});
    Send(p.fogStart, {state.fogStart});
    Send(p.fogEnd, {state.fogEnd});
    Send(p.fogColour, state.fogColour);
}

void Draw(const std::vector<Vertex>& triangles, const Matrix& mvp)
{
    if (triangles.empty() || renderer.general.id == 0) return;
    const bool textured = state.texturing && state.boundTexture != 0;
    const int fogMode = FogModeNumber();
    Program& p = UseProgram(state.lighting, textured, fogMode);
    Send(p.modelviewProjection, mvp.m);
    Send(p.modelview, state.modelview.m);
    SetLightUniforms(p);
    SetFogUniforms(p, fogMode);
    Send(p.textured, {textured});
    const auto count = static_cast<GLsizei>(triangles.size());
    ReserveVertices(count);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(renderer.used * sizeof(Vertex)),
                    static_cast<GLsizeiptr>(count * sizeof(Vertex)), triangles.data());
    glDrawArrays(GL_TRIANGLES, renderer.used, count);
    renderer.used += count;
}

// Returns whether a vertex lies outside the view volume, where it would be
// clipped.
bool ReachesOutOfView(const std::vector<Vertex>& vertices, const Matrix& mvp)
{
    for (const Vertex& v : vertices) {
        const float position[4] = {v.position[0], v.position[1], v.position[2], 1};
        float clip[4];
        Transform(mvp, position, clip);
        const float w = clip[3];
        for (int i = 0; i < 3; ++i)
            if (clip[i] < -w || clip[i] > w) return true;
    }
    return false;
}

// Mesa splits the quads of a run that it clips as (0, 1, 3) and (1, 2, 3), and
// those of other runs as (0, 1, 2) and (0, 2, 3). Where colour or fog is not
// linear across a quad, the split shows.
const std::vector<Vertex>& QuadsAsTriangles(const std::vector<Vertex>& quads, const Matrix& mvp)
{
    static constexpr std::size_t clipped[6] = {0, 1, 3, 1, 2, 3};
    static constexpr std::size_t whole[6] = {0, 1, 2, 0, 2, 3};
    const std::size_t* corners = ReachesOutOfView(quads, mvp) ? clipped : whole;
    split.clear();
    for (std::size_t q = 0; q + 3 < quads.size(); q += 4)
        for (int i = 0; i < 6; ++i) split.push_back(quads[q + corners[i]]);
    return split;
}

Matrix& CurrentMatrix() { return state.matrixMode == GL_PROJECTION ? state.projection : state.modelview; }

void MultiplyCurrent(const Matrix& by) { CurrentMatrix() = Multiply(CurrentMatrix(), by); }

bool* LayerCapability(GLenum capability)
{
    switch (capability) {
    case GL_TEXTURE_2D: return &state.texturing;
    case GL_LIGHTING: return &state.lighting;
    case GL_LIGHT1: return &state.lightOn;
    case GL_FOG: return &state.fog;
    default: return nullptr;
    }
}

bool IsPowerOfTwo(GLsizei side) { return side > 0 && (side & (side - 1)) == 0; }

}  // namespace

extern "C" {

int Gl1esStartContext(void)
{
    state = State{};
    primitive = 0;
    return MakeRenderer() ? 1 : 0;
}

void glEnable(GLenum capability)
{
    if (bool* on = LayerCapability(capability))
        *on = true;
    else
        gl1es::Gles2Enable(capability);
}

void glDisable(GLenum capability)
{
    if (bool* on = LayerCapability(capability))
        *on = false;
    else
        gl1es::Gles2Disable(capability);
}

void glBegin(GLenum mode)
{
    primitive = mode;
    gathered.clear();
}

void glEnd(void)
{
    const Matrix mvp = Multiply(state.projection, state.modelview);
    if (primitive == GL_QUADS)
        Draw(QuadsAsTriangles(gathered, mvp), mvp);
    else if (primitive == GL_TRIANGLES)
        Draw(gathered, mvp);
    primitive = 0;
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    Vertex v{{x, y, z}, {state.texCoord[0], state.texCoord[1]}, {}};
    std::memcpy(v.colour, state.colour, sizeof v.colour);
    gathered.push_back(v);
}

void glTexCoord2f(GLfloat s, GLfloat t)
{
    state.texCoord[0] = s;
    state.texCoord[1] = t;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    state.colour[0] = red;
    state.colour[1] = green;
    state.colour[2] = blue;
    state.colour[3] = 1;
}

void glMatrixMode(GLenum mode) { state.matrixMode = mode; }

void glLoadIdentity(void) { CurrentMatrix() = identity; }

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    Matrix by = identity;
    by.m[12] = x;
    by.m[13] = y;
    by.m[14] = z;
    MultiplyCurrent(by);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return;
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * static_cast<float>(M_PI / 180.0);
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    const float t = 1 - c;
    const Matrix by = {{x * x * t + c, y * x * t + z * s, x * z * t - y * s, 0,  //
                        x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0,  //
                        x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,  //
                        0, 0, 0, 1}};
    MultiplyCurrent(by);
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar)
{
    const double radians = fovy / 2 * M_PI / 180;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    if (depth == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix by{};
    by.m[0] = static_cast<float>(cotangent / aspect);
    by.m[5] = static_cast<float>(cotangent);
    by.m[10] = static_cast<float>(-(zFar + zNear) / depth);
    by.m[11] = -1;
    by.m[14] = static_cast<float>(-2 * zNear * zFar / depth);
    MultiplyCurrent(by);
}

void glLightfv(GLenum light, GLenum name, const GLfloat* values)
{
    if (light != GL_LIGHT1) return;
    if (name == GL_DIFFUSE) {
        std::memcpy(state.lightDiffuse, values, sizeof state.lightDiffuse);
    } else if (name == GL_POSITION) {
        Transform(state.modelview, values, state.lightPosition);
    }
}

void glFogi(GLenum name, GLint value)
{
    if (name != GL_FOG_MODE) return;
    if (value == GL_LINEAR) state.fogMode = FogMode::linear;
    if (value == GL_EXP) state.fogMode = FogMode::exp;
    if (value == GL_EXP2) state.fogMode = FogMode::exp2;
}

// GL 1.x takes the fog mode's name as a float here too.
void glFogf(GLenum name, GLfloat value)
{
    if (name == GL_FOG_MODE) glFogi(name, static_cast<GLint>(value));
    if (name == GL_FOG_DENSITY) state.fogDensity = value;
    if (name == GL_FOG_START) state.fogStart = value;
    if (name == GL_FOG_END) state.fogEnd = value;
}

void glFogfv(GLenum name, const GLfloat* values)
{
    if (name == GL_FOG_COLOR) std::memcpy(state.fogColour, values, sizeof state.fogColour);
}

void glBindTexture(GLenum target, GLuint texture)
{
    state.boundTexture = texture;
    gl1es::Gles2BindTexture(target, texture);
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels)
{
    const GLint esFormat = internalFormat == 3 ? GL_RGB : internalFormat == 4 ? GL_RGBA : internalFormat;
    gl1es::Gles2TexImage2D(target, level, esFormat, width, height, border, format, type, pixels);
    if (level == 0 && !(IsPowerOfTwo(width) && IsPowerOfTwo(height))) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, const void* data)
{
    if (width < 1 || height < 1) return GLU_INVALID_VALUE;
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA)) return GLU_INVALID_ENUM;
    const int components = format == GL_RGB ? 3 : 4;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const std::size_t row = static_cast<std::size_t>(width) * components;
    const std::size_t rowBytes = (row + alignment - 1) / alignment * alignment;
    const auto levels =
        gl1es::GluMipmapLevels(width, height, components, rowBytes, static_cast<const unsigned char*>(data));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t level = 0; level < levels.size(); ++level)
        glTexImage2D(target, static_cast<GLint>(level), internalFormat, levels[level].width, levels[level].height,
                     0, format, type, levels[level].pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 0;
}

void glClearDepth(GLclampd depth) { glClearDepthf(static_cast<GLfloat>(depth)); }

void glShadeModel(GLenum) {}

void glHint(GLenum, GLenum) {}

}  // extern "C"
