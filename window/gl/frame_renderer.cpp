/*
 * Draws one frame of the engine's world with OpenGL: the cameras in depth order, then the canvases
 * on top, inside a centred box that keeps the screen's proportions. Meshes are uploaded once per
 * version and drawn with a lit shader. Ribbons, particles and UI instead collect coloured
 * triangles in one batch, which is sent whenever the texture changes or a pass ends. The shared
 * State holds the GL objects, the batch and the mesh and text caches, so a GL context must be
 * current from construction to destruction. Draw clears out dead meshes last, once nothing refers
 * to them.
 */
#include "window/gl/frame_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/light.h"
#include "engine/rendering/line_renderer.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/particle_system.h"
#include "engine/rendering/rendering_system.h"
#include "engine/rendering/shader.h"
#include "engine/rendering/trail_renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_line_renderer.h"
#include "window/gl/text_cache.h"

namespace Frontend {

using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;

// Window rows count down from the top and engine rows up from the bottom, so y is flipped before
// the box's offset and scale are undone. With scale 0.5, x = 230, y = 0 and a height of 960, the
// point (500, 240) becomes (540, 1440). Points on the bars fall outside the engine's screen.
Vector2 Letterbox::ToEngine(float drawableX, float drawableYFromTop, int drawableHeight) const {
  float fromBottom = static_cast<float>(drawableHeight) - drawableYFromTop;
  return {(drawableX - static_cast<float>(x)) / scale, (fromBottom - static_cast<float>(y)) / scale};
}

// The inverse of ToEngine: scale and offset first, then the flip to rows counted from the top.
Vector2 Letterbox::ToDrawableTopLeft(Vector2 engine, int drawableHeight) const {
  float fromBottom = static_cast<float>(y) + engine.y * scale;
  return {static_cast<float>(x) + engine.x * scale, static_cast<float>(drawableHeight) - fromBottom};
}

// The smaller ratio wins so that the whole screen fits. A 1080 x 1920 screen in a 1000 x 960
// drawable has ratios 0.93 and 0.5, giving scale 0.5, a 540 x 960 box and bars of 230 pixels left
// and right.
Letterbox FitLetterbox(int drawableWidth, int drawableHeight, int screenWidth, int screenHeight) {
  Letterbox box;
  // A window can shrink to nothing; sizes of at least 1 keep the scale above zero, and other code
  // divides by it.
  drawableWidth = std::max(1, drawableWidth);
  drawableHeight = std::max(1, drawableHeight);
  float sx = static_cast<float>(drawableWidth) / static_cast<float>(std::max(1, screenWidth));
  float sy = static_cast<float>(drawableHeight) / static_cast<float>(std::max(1, screenHeight));
  box.scale = std::min(sx, sy);
  box.width = std::max(1, static_cast<int>(std::lround(screenWidth * box.scale)));
  box.height = std::max(1, static_cast<int>(std::lround(screenHeight * box.scale)));
  box.x = (drawableWidth - box.width) / 2;
  box.y = (drawableHeight - box.height) / 2;
  return box;
}

namespace {

// Column-major 4 x 4, as GL reads it.
struct Mat4 {
  // Starts as zeros; Projection relies on that and fills in just the entries it needs.
  std::array<float, 16> m{};
  static Mat4 Identity() {
    Mat4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
  }
  // Columns lie one after another, so at(0, 3), the x translation, is m[12].
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  // The product applies o first and this matrix second, so vp * model takes a point from model
  // space to clip space.
  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }
  // The first three arguments are the images of the unit axes and t is the image of the origin.
  static Mat4 FromColumns(Vector3 x, Vector3 y, Vector3 z, Vector3 t) {
    Mat4 r = Identity();
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
  }
};

// The engine's view space: x right, y up, z forward (left-handed). GL's clip space keeps those
// axes with depth -1 at the near plane, so no axis is flipped.
Mat4 Projection(const Engine::Camera& camera) {
  Mat4 p;
  // f - n is a divisor below, so far is raised to just past near when the two are equal or
  // swapped.
  float n = camera.nearClipPlane(), f = std::max(camera.farClipPlane(), n + 1e-4f);
  float aspect = camera.aspect();
  if (camera.orthographic()) {
    // The orthographic size is half the visible height; the half width is that times the aspect.
    float h = std::max(1e-6f, camera.orthographicSize());
    p.at(0, 0) = 1.0f / (h * aspect);
    p.at(1, 1) = 1.0f / h;
    p.at(2, 2) = 2.0f / (f - n);
    // Puts z = n at -1 and z = f at 1.
    p.at(2, 3) = -(f + n) / (f - n);
    p.at(3, 3) = 1.0f;
  } else {
    // The field of view is vertical: 60 degrees gives 1 / tan(30) = 1.73, and the x scale is then
    // divided by the aspect.
    float t = 1.0f / std::tan(camera.fieldOfView() * Engine::Mathf::Deg2Rad * 0.5f);
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    p.at(2, 2) = (f + n) / (f - n);
    p.at(2, 3) = -2.0f * f * n / (f - n);
    // Copies view z into w, so the perspective divide shrinks what is farther away. At z = n the
    // depth row gives -n, and -n / n = -1.
    p.at(3, 2) = 1.0f;
  }
  return p;
}

// Inverts the camera's rotation and position and leaves its scale out. The position is negated and
// rotated as well, so the camera itself lands on the origin.
Mat4 View(const Engine::Transform& t) {
  Engine::Quaternion inv = t.rotation().inverse();
  Vector3 pos = t.position();
  return Mat4::FromColumns(inv * Vector3::right(), inv * Vector3::up(), inv * Vector3::forward(), inv * (pos * -1.0f));
}

// Nine packed floats, sent to GL as they are. The attribute offsets of 0, 3 and 5 floats in the
// constructor must follow any change here.
struct ColorVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

// Normals get a matrix of their own, because a model matrix with uneven scale would tilt them off
// the surface.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uMvp;
uniform mat3 uNormal;
out vec3 vNormal;
void main() {
  gl_Position = uMvp * vec4(aPos, 1.0);
  vNormal = uNormal * aNormal;
})";

// Back faces are drawn too, so their normal is turned towards the viewer before lighting.
// uLightDir points from the surface to the light. Emission is added after the light and so shows
// in shadow as well.
const char* kLitFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 outColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float d = max(dot(n, uLightDir), 0.0);
  outColor = vec4(uColor.rgb * (uAmbient + uLightColor * d) + uEmission, uColor.a);
})";

const char* kColorVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uMvp;
out vec2 vUV;
out vec4 vColor;
void main() {
  gl_Position = uMvp * vec4(aPos, 1.0);
  vUV = aUV;
  vColor = aColor;
})";

// Plain shapes use the same program with a white texture, which leaves the vertex colour
// unchanged.
const char* kColorFragment = R"(#version 330 core
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 outColor;
void main() {
  outColor = texture(uTex, vUV) * vColor;
})";

// Returns the shader even when it did not compile; the caller learns of the failure from problem.
GLuint Compile(GLenum kind, const char* source, std::string& problem) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    problem = std::string("a shader did not build: ") + log;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, std::string& problem) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, problem);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, problem);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The shaders are still attached, so GL only marks them here and frees them with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  // A failed compile makes the link fail too, and its log tells more, so an earlier problem is
  // kept.
  if (!ok && problem.empty()) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    problem = std::string("a shader did not link: ") + log;
  }
  return p;
}

GLuint MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // GL's default minifying filter expects mipmaps; without this setting a texture of a single
  // level would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping stops linear filtering from mixing in the opposite edge at the border.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// The default is wide enough to mean no clipping. Intersecting rectangles that do not overlap
// gives one with its edges crossed, which empty() detects.
struct ClipRect {
  float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  ClipRect Intersect(const ClipRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

Color Tint(Color c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

}  // namespace

// Everything that needs GL. The batch has no matrix of its own: its vertices are drawn with
// whatever Begin set last, so it must be flushed before the matrix or the program changes.
struct FrameRenderer::State {
  GLuint lit = 0, colored = 0;
  GLint litMvp = -1, litNormal = -1, litColor = -1, litEmission = -1, litLightDir = -1, litLightColor = -1,
        litAmbient = -1;
  GLint colMvp = -1, colTex = -1;
  GLuint white = 0, dot = 0;
  GLuint batchVao = 0, batchVbo = 0;
  std::vector<ColorVertex> batch;
  // Texture of the vertices waiting in the batch; 0 stands for the white one.
  GLuint batchTexture = 0;

  struct GpuMesh {
    // Weak, so the cache does not keep a mesh alive and can tell when it has gone.
    std::weak_ptr<Engine::Mesh> mesh;
    uint64_t version = ~0ull;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
  };
  // Keyed by address, which a later mesh may reuse; Upload therefore also compares the weak
  // pointer.
  std::unordered_map<const Engine::Mesh*, GpuMesh> meshes;
  std::unique_ptr<TextCache> texts;
  int emissionId = Engine::Shader::PropertyToID("_EmissionColor");

  // Per UI pass.
  Letterbox box;
  int screenW = 1080, screenH = 1920;
  // Objects that clip their children because an enabled ScrollRect names them as its viewport.
  // Refilled for each canvas.
  std::unordered_set<const Engine::GameObject*> viewports;

  // Needs the GL context to be current. Names still 0 are ignored by the delete calls.
  ~State() {
    for (auto& [key, m] : meshes) Free(m);
    glDeleteBuffers(1, &batchVbo);
    glDeleteVertexArrays(1, &batchVao);
    glDeleteTextures(1, &white);
    glDeleteTextures(1, &dot);
    glDeleteProgram(lit);
    glDeleteProgram(colored);
  }
  static void Free(GpuMesh& m) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
    glDeleteVertexArrays(1, &m.vao);
  }

  // Returns the GPU copy of a mesh, refreshing it when its version has changed. The pointer stays
  // good while other meshes are added, since an unordered_map does not move its elements, and ends
  // when DropDeadMeshes erases the entry.
  const GpuMesh* Upload(const std::shared_ptr<Engine::Mesh>& mesh) {
    auto& g = meshes[mesh.get()];
    // A new mesh at a dead one's address could have the same version number, so the identity is
    // checked as well.
    if (g.vao && g.version == mesh->version() && !g.mesh.expired() && g.mesh.lock() == mesh) return &g;
    if (!g.vao) {
      glGenVertexArrays(1, &g.vao);
      glGenBuffers(1, &g.vbo);
      glGenBuffers(1, &g.ebo);
    }
    g.mesh = mesh;
    g.version = mesh->version();
    const auto& v = mesh->vertices();
    const auto& n = mesh->normals();
    std::vector<float> data;
    data.reserve(v.size() * 6);
    for (size_t i = 0; i < v.size(); ++i) {
      // Vertices without a normal are lit as if they faced up.
      Vector3 normal = i < n.size() ? n[i] : Vector3::up();
      data.insert(data.end(), {v[i].x, v[i].y, v[i].z, normal.x, normal.y, normal.z});
    }
    std::vector<uint32_t> indices;
    for (int t : mesh->triangles()) indices.push_back(static_cast<uint32_t>(t));
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it must be bound at this point and unbound before
    // other code binds an index buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    // Six floats per vertex: the stride is 24 bytes and the normal starts at byte 12.
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(indices.size());
    return &g;
  }

  // Frees the buffers of meshes the engine has dropped. It runs at the end of Draw, when no draw
  // list still holds an Upload pointer.
  void DropDeadMeshes() {
    for (auto it = meshes.begin(); it != meshes.end();) {
      if (it->second.mesh.expired()) {
        Free(it->second);
        it = meshes.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- batched coloured triangles -------------------------------------------------------------
  void Begin(const Mat4& mvp) {
    // Starts a batched pass. The batch must be empty here, or its vertices would be drawn with the
    // new matrix.
    glUseProgram(colored);
    glUniformMatrix4fv(colMvp, 1, GL_FALSE, mvp.m.data());
    glUniform1i(colTex, 0);
    glActiveTexture(GL_TEXTURE0);
    batchTexture = 0;
  }
  void UseTexture(GLuint texture) {
    if (texture == batchTexture) return;
    // The waiting vertices belong to the old texture and go out before batchTexture changes.
    // Asking for the same texture again costs no draw call.
    Flush();
    batchTexture = texture;
  }
  void Flush() {
    if (batch.empty()) return;
    glBindTexture(GL_TEXTURE_2D, batchTexture ? batchTexture : white);
    glBindVertexArray(batchVao);
    glBindBuffer(GL_ARRAY_BUFFER, batchVbo);
    // The buffer is respecified on each flush, so GL need not wait for an earlier draw that still
    // reads the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(ColorVertex)), batch.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
    batch.clear();
  }
  void Vertex(Vector3 p, float u, float v, Color c) { batch.push_back({p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a}); }
  // a b c d counter-clockwise or clockwise, drawn both ways.
  void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector2 uvA, Vector2 uvC, Color ca, Color cb, Color cc,
            Color cd) {
    // Triangles a b c and a c d. b and d mix the two given texture corners: b takes u from a and v
    // from c, and d the reverse.
    Vertex(a, uvA.x, uvA.y, ca);
    Vertex(b, uvA.x, uvC.y, cb);
    Vertex(c, uvC.x, uvC.y, cc);
    Vertex(a, uvA.x, uvA.y, ca);
    Vertex(c, uvC.x, uvC.y, cc);
    Vertex(d, uvC.x, uvA.y, cd);
  }
  // An axis-aligned rectangle in engine pixels, cut to the clip; uv0 at (x0, y1) (top left).
  void Rect(float x0, float y0, float x1, float y1, Vector2 uvTopLeft, Vector2 uvBottomRight, Color c,
            const ClipRect& clip) {
    float cx0 = std::max(x0, clip.x0), cy0 = std::max(y0, clip.y0);
    float cx1 = std::min(x1, clip.x1), cy1 = std::min(y1, clip.y1);
    // What remains has a positive size, so the divisions in u and v below cannot be by zero.
    if (cx1 <= cx0 || cy1 <= cy0) return;
    // Texture coordinates follow the cut instead of squeezing the picture: a rectangle from 0 to
    // 100 cut at 25 starts at a quarter of its u range. v is measured down from y1 because engine
    // y points up.
    auto u = [&](float x) { return uvTopLeft.x + (uvBottomRight.x - uvTopLeft.x) * (x - x0) / (x1 - x0); };
    auto v = [&](float y) { return uvTopLeft.y + (uvBottomRight.y - uvTopLeft.y) * (y1 - y) / (y1 - y0); };
    Vertex({cx0, cy0, 0}, u(cx0), v(cy0), c);
    Vertex({cx0, cy1, 0}, u(cx0), v(cy1), c);
    Vertex({cx1, cy1, 0}, u(cx1), v(cy1), c);
    Vertex({cx0, cy0, 0}, u(cx0), v(cy0), c);
    Vertex({cx1, cy1, 0}, u(cx1), v(cy1), c);
    Vertex({cx1, cy0, 0}, u(cx1), v(cy0), c);
  }

  // ---- scene -----------------------------------------------------------------------------------
  void DrawCamera(Engine::Runtime& runtime, Engine::Camera& camera, bool first);
  void DrawRibbon(const std::vector<Vector3>& points, float startWidth, float endWidth, Color startColor,
                  Color endColor, Vector3 eye, Vector3 cameraForward, bool orthographic, bool loop);

  // ---- UI --------------------------------------------------------------------------------------
  void DrawCanvas(Engine::UI::Canvas& canvas);
  void DrawUIObject(Engine::GameObject& go, Engine::UI::Canvas& canvas, float alpha, const ClipRect& clip);
  void DrawImage(const Engine::UI::Image& image, float alpha, const ClipRect& clip);
  void DrawText(const Engine::UI::Text& text, float alpha, const ClipRect& clip);
  void DrawUILine(const Engine::UI::UILineRenderer& line, Engine::UI::Canvas& canvas, float alpha);
};

FrameRenderer::FrameRenderer(const std::string& fontFile) : _s(std::make_unique<State>()) {
  State& s = *_s;
  // Failures do not stop construction. They end up in _problem, and an unknown uniform has
  // location -1, which GL ignores when it is set.
  s.lit = Link(kLitVertex, kLitFragment, _problem);
  s.colored = Link(kColorVertex, kColorFragment, _problem);
  s.litMvp = glGetUniformLocation(s.lit, "uMvp");
  s.litNormal = glGetUniformLocation(s.lit, "uNormal");
  s.litColor = glGetUniformLocation(s.lit, "uColor");
  s.litEmission = glGetUniformLocation(s.lit, "uEmission");
  s.litLightDir = glGetUniformLocation(s.lit, "uLightDir");
  s.litLightColor = glGetUniformLocation(s.lit, "uLightColor");
  s.litAmbient = glGetUniformLocation(s.lit, "uAmbient");
  s.colMvp = glGetUniformLocation(s.colored, "uMvp");
  s.colTex = glGetUniformLocation(s.colored, "uTex");
  s.white = MakeTexture(1, 1, {255, 255, 255, 255});
  // A soft round dot for particles.
  constexpr int kDot = 32;
  std::vector<uint8_t> dot(kDot * kDot * 4);
  for (int y = 0; y < kDot; ++y)
    for (int x = 0; x < kDot; ++x) {
      // Maps pixel centres to -1..1, so column 0 is at -0.97 and the dot is symmetric.
      float dx = (x + 0.5f) / kDot * 2 - 1, dy = (y + 0.5f) / kDot * 2 - 1;
      float r = std::sqrt(dx * dx + dy * dy);
      // Solid out to radius 0.75, then fading to nothing at 1; radius 0.875 gives half alpha.
      float a = std::clamp((1.0f - r) * 4.0f, 0.0f, 1.0f);
      uint8_t* p = &dot[(y * kDot + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(a * 255);
    }
  s.dot = MakeTexture(kDot, kDot, dot);
  glGenVertexArrays(1, &s.batchVao);
  glGenBuffers(1, &s.batchVbo);
  // The vertex array remembers the buffer and layout set below, so Flush has only to bind it and
  // refill the buffer.
  glBindVertexArray(s.batchVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.batchVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), reinterpret_cast<void*>(5 * sizeof(float)));
  glBindVertexArray(0);
  s.texts = std::make_unique<TextCache>(fontFile);
  // A shader failure is reported in preference to a font problem.
  if (_problem.empty() && !s.texts->problem().empty()) _problem = s.texts->problem();
}

// Defined here because destroying the unique_ptr needs the complete State type.
FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::State::DrawRibbon(const std::vector<Vector3>& points, float startWidth, float endWidth,
                                      Color startColor, Color endColor, Vector3 eye, Vector3 cameraForward,
                                      bool orthographic, bool loop) {
  size_t n = points.size();
  if (n < 2) return;
  std::vector<Vector3> pts = points;
  // Repeating the first point closes the loop with one more quad.
  if (loop) pts.push_back(points.front());
  n = pts.size();
  std::vector<Vector3> left(n), right(n);
  std::vector<Color> colors(n);
  for (size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n - 1);
    // Uses the neighbours on both sides, so bends are shared evenly; the first and last points
    // have just one neighbour to use.
    Vector3 tangent = pts[std::min(i + 1, n - 1)] - pts[i == 0 ? 0 : i - 1];
    // Under perspective the view direction differs from point to point; in an orthographic view it
    // is the same everywhere.
    Vector3 view = orthographic ? cameraForward : pts[i] - eye;
    Vector3 side = Vector3::Cross(tangent, view);
    float len = side.magnitude();
    // Points that coincide, or a line running straight along the view, give no side direction, so
    // a fixed one avoids dividing by zero.
    side = len > 1e-6f ? side * (1.0f / len) : Vector3::right();
    // Half the width, since it is applied on both sides.
    float w = Engine::Mathf::Lerp(startWidth, endWidth, t) * 0.5f;
    left[i] = pts[i] - side * w;
    right[i] = pts[i] + side * w;
    colors[i] = Color::Lerp(startColor, endColor, t);
  }
  for (size_t i = 0; i + 1 < n; ++i)
    Quad(left[i], right[i], right[i + 1], left[i + 1], {0.5f, 0.5f}, {0.5f, 0.5f}, colors[i], colors[i], colors[i + 1],
         colors[i + 1]);
}

// Draws what one camera sees: opaque meshes, then transparent ones from back to front, then lines,
// trails and particles. The lists are filled first because the order of drawing is known only
// after each colour has been looked up.
void FrameRenderer::State::DrawCamera(Engine::Runtime& runtime, Engine::Camera& camera, bool first) {
  auto& rendering = runtime.Service<Engine::RenderingSystem>();
  Engine::Transform* ct = camera.transform();
  if (!ct) return;
  Color bg = camera.backgroundColor();
  switch (camera.clearFlags()) {
    // A skybox is drawn as the plain background colour.
    case Engine::CameraClearFlags::Skybox:
    case Engine::CameraClearFlags::SolidColor:
      glClearColor(bg.r, bg.g, bg.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case Engine::CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
    case Engine::CameraClearFlags::Nothing:
      // A later camera that clears nothing is tested against the depth the earlier ones left.
      if (first) glClear(GL_DEPTH_BUFFER_BIT);
      break;
  }
  Mat4 view = View(*ct);
  Mat4 vp = Projection(camera) * view;
  Vector3 eye = ct->position();
  Vector3 forward = ct->forward();
  int mask = camera.cullingMask();
  auto visible = [mask](const Engine::Component& c) {
    Engine::GameObject* go = c.gameObject();
    // Bit n of the mask stands for layer n, so layer 5 is tested with 32; the & 31 keeps the shift
    // in range.
    return go && c.isActiveAndEnabled() && (mask & (1 << (go->layer() & 31))) != 0;
  };

  // The sun: the first directional light, shining along its forward axis.
  Vector3 lightDir = Vector3{0.3f, 1.0f, -0.5f}.normalized();
  Vector3 lightColor{0.75f, 0.75f, 0.75f};
  for (Engine::Light* light : rendering.Lights()) {
    if (!light->isActiveAndEnabled() || light->type() != Engine::LightType::Directional) continue;
    // Negated because the shader wants the direction to the light, not the one it shines in.
    lightDir = (light->transform()->forward() * -1.0f).normalized();
    Color c = light->color();
    float k = light->intensity() * 0.8f;
    lightColor = {c.r * k, c.g * k, c.b * k};
    // Later directional lights are ignored.
    break;
  }

  // One mesh ready to draw. The mvp is worked out in advance; depth is the distance along the
  // camera's forward axis and serves for sorting.
  struct Item {
    const GpuMesh* mesh;
    Mat4 mvp;
    std::array<float, 9> normal;
    Color color;
    Color emission;
    float depth;
  };
  std::vector<Item> opaque, transparent;
  std::vector<Engine::LineRenderer*> lines;
  std::vector<Engine::TrailRenderer*> trails;
  for (Engine::Renderer* r : rendering.Renderers()) {
    if (!visible(*r)) continue;
    // Lines and trails are renderers too but have no mesh to upload, so they are set aside before
    // the mesh filter is looked up.
    if (auto* line = dynamic_cast<Engine::LineRenderer*>(r)) {
      lines.push_back(line);
      continue;
    }
    if (auto* trail = dynamic_cast<Engine::TrailRenderer*>(r)) {
      trails.push_back(trail);
      continue;
    }
    auto* filter = r->gameObject()->GetComponent<Engine::MeshFilter>();
    if (!filter) continue;
    auto mesh = filter->sharedMesh();
    if (!mesh || mesh->triangles().empty()) continue;
    Engine::Transform* t = r->transform();
    Vector3 o = t->TransformPoint(Vector3::zero());
    // Transforming the unit axes as points and subtracting the origin picks up rotation and scale
    // together: a scale of 2 along x makes ax twice as long.
    Vector3 ax = t->TransformPoint(Vector3::right()) - o;
    Vector3 ay = t->TransformPoint(Vector3::up()) - o;
    Vector3 az = t->TransformPoint(Vector3::forward()) - o;
    Item item;
    item.mesh = Upload(mesh);
    item.mvp = vp * Mat4::FromColumns(ax, ay, az, o);
    // Normals go through the inverse transpose: columns (ay x az, az x ax, ax x ay) / det.
    Vector3 c0 = Vector3::Cross(ay, az), c1 = Vector3::Cross(az, ax), c2 = Vector3::Cross(ax, ay);
    float det = Vector3::Dot(ax, c0);
    // An object flattened to a plane has a determinant near zero and uses 1 instead. The shader
    // normalises the result, so the size does not matter, but the sign does for mirrored objects.
    float inv = std::fabs(det) > 1e-12f ? 1.0f / det : 1.0f;
    item.normal = {c0.x * inv, c0.y * inv, c0.z * inv, c1.x * inv, c1.y * inv,
                   c1.z * inv, c2.x * inv, c2.y * inv, c2.z * inv};
    item.color = r->sharedMaterial() ? r->ResolveColor(Engine::Material::MainColorId()) : Color::white();
    item.emission = r->ResolveColor(emissionId);
    Vector3 centre = t->TransformPoint(mesh->bounds().center());
    // Measured to the middle of the bounds, as a mesh's pivot may lie far from what is seen.
    item.depth = Vector3::Dot(centre - eye, forward);
    (item.color.a < 0.999f ? transparent : opaque).push_back(item);
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Both sides are drawn; the lit shader turns the normal for back faces.
  glDisable(GL_CULL_FACE);
  // The uniform calls below act on the current program, so it must be selected before them.
  glUseProgram(lit);
  glUniform3f(litLightDir, lightDir.x, lightDir.y, lightDir.z);
  glUniform3f(litLightColor, lightColor.x, lightColor.y, lightColor.z);
  glUniform3f(litAmbient, 0.45f, 0.45f, 0.5f);
  auto drawItems = [&](const std::vector<Item>& items) {
    for (const Item& it : items) {
      glUniformMatrix4fv(litMvp, 1, GL_FALSE, it.mvp.m.data());
      glUniformMatrix3fv(litNormal, 1, GL_FALSE, it.normal.data());
      glUniform4f(litColor, it.color.r, it.color.g, it.color.b, it.color.a);
      // The emission colour's alpha acts as its strength.
      glUniform3f(litEmission, it.emission.r * it.emission.a, it.emission.g * it.emission.a,
                  it.emission.b * it.emission.a);
      glBindVertexArray(it.mesh->vao);
      glDrawElements(GL_TRIANGLES, it.mesh->count, GL_UNSIGNED_INT, nullptr);
    }
  };
  glDisable(GL_BLEND);
  // Opaque meshes write depth, which is what hides transparent ones behind them later.
  glDepthMask(GL_TRUE);
  drawItems(opaque);
  glEnable(GL_BLEND);
  // Alpha gets factors of its own, so drawing over an opaque pixel keeps it opaque: a + 1 * (1 -
  // a) = 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Farthest first, because blending needs what lies behind to be in place already.
  std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
  // Transparent meshes are still tested against depth but do not write it, so they cannot cut
  // holes in one another.
  glDepthMask(GL_FALSE);
  drawItems(transparent);

  // Lines, trails and particles: unlit ribbons and dots over the solid scene.
  Begin(vp);
  UseTexture(white);
  for (Engine::LineRenderer* line : lines) {
    int n = line->positionCount();
    std::vector<Vector3> pts(static_cast<size_t>(n));
    // World positions are needed because the batch is drawn with vp alone, without a model matrix.
    for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = line->GetWorldPosition(i);
    Color tint = line->sharedMaterial() ? line->ResolveColor(Engine::Material::MainColorId()) : Color::white();
    auto mul = [&](Color c) { return Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; };
    float m = line->widthMultiplier();
    DrawRibbon(pts, line->startWidth() * m, line->endWidth() * m, mul(line->startColor()), mul(line->endColor()), eye,
               forward, camera.orthographic(), line->loop());
  }
  for (Engine::TrailRenderer* trail : trails) {
    // Newest point first: the start of a trail is at the object.
    std::vector<Vector3> pts;
    // DrawRibbon gives the start width and colour to the first point, so the stored order is
    // reversed.
    for (auto it = trail->points().rbegin(); it != trail->points().rend(); ++it) pts.push_back(it->position);
    Color tint = trail->sharedMaterial() ? trail->ResolveColor(Engine::Material::MainColorId()) : Color::white();
    auto mul = [&](Color c) { return Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a}; };
    float m = trail->widthMultiplier();
    DrawRibbon(pts, trail->startWidth() * m, trail->endWidth() * m, mul(trail->startColor()), mul(trail->endColor()),
               eye, forward, camera.orthographic(), false);
  }
  Flush();
  UseTexture(dot);
  // Particle quads are spanned by the camera's own axes and therefore face it.
  Vector3 camRight = ct->right(), camUp = ct->up();
  for (Engine::ParticleSystem* ps : rendering.ParticleSystems()) {
    if (!visible(*ps)) continue;
    for (const auto& p : ps->particles()) {
      // With no start lifetime a particle counts as fresh. With a tenth of its life left, the
      // alpha below is 0.1 * 5 = 0.5.
      float life = p.startLifetime > 0 ? p.remainingLifetime / p.startLifetime : 1.0f;
      // Fades over the last fifth of its life.
      Color c = Tint(p.startColor, std::clamp(life * 5.0f, 0.0f, 1.0f));
      Vector3 r = camRight * (p.startSize * 0.5f), u = camUp * (p.startSize * 0.5f);
      Quad(p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u, {0, 1}, {1, 0}, c, c, c, c);
    }
  }
  // Must happen before the depth mask changes, or these particles would write depth.
  Flush();
  // glClear obeys the depth mask, so the next camera could not clear depth without this.
  glDepthMask(GL_TRUE);
}

// ---- UI ------------------------------------------------------------------------------------------

void FrameRenderer::State::DrawImage(const Engine::UI::Image& image, float alpha, const ClipRect& clip) {
  // alpha is the product of the canvas groups above; an image that ends up all but invisible adds
  // no vertices.
  Color c = Tint(image.color(), alpha);
  if (c.a <= 0.002f) return;
  auto corners = image.rectTransform()->GetWorldCorners();
  UseTexture(white);
  // Corners 0 and 3 share an edge along x, and 0 and 1 one along y. The code further down works
  // from minimum and maximum coordinates, which do not describe a rotated image, so that one is
  // drawn from its four corners.
  bool aligned = std::fabs(corners[0].y - corners[3].y) < 0.01f && std::fabs(corners[0].x - corners[1].x) < 0.01f;
  if (!aligned) {
    Quad(corners[0], corners[1], corners[2], corners[3], {0.5f, 0.5f}, {0.5f, 0.5f}, c, c, c, c);
    return;
  }
  float x0 = std::min(corners[0].x, corners[2].x), x1 = std::max(corners[0].x, corners[2].x);
  float y0 = std::min(corners[0].y, corners[2].y), y1 = std::max(corners[0].y, corners[2].y);
  using Type = Engine::UI::Image::Type;
  using Fill = Engine::UI::Image::FillMethod;
  if (image.type() == Type::Filled) {
    float f = image.fillAmount();
    if (f <= 0.0f) return;
    switch (image.fillMethod()) {
      // Fills from the left: x from 100 to 300 at 0.25 ends at 150. The vertical case fills from
      // the bottom.
      case Fill::Horizontal: x1 = x0 + (x1 - x0) * f; break;
      case Fill::Vertical: y1 = y0 + (y1 - y0) * f; break;
      default: {
        // Radial fills: a pie from the top, clockwise.
        float span = (image.fillMethod() == Fill::Radial90    ? 0.25f
                      : image.fillMethod() == Fill::Radial180 ? 0.5f
                                                              : 1.0f) *
                     f * 2.0f * Engine::Mathf::PI;
        Vector3 centre{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0};
        float rx = (x1 - x0) * 0.5f, ry = (y1 - y0) * 0.5f;
        // Slices of about 0.2 radians: a full circle of 6.28 gets 31. At least two are used for a
        // thin pie.
        int steps = std::max(2, static_cast<int>(span / 0.2f));
        for (int i = 0; i < steps; ++i) {
          float a0 = span * i / steps, a1 = span * (i + 1) / steps;
          Vertex(centre, 0.5f, 0.5f, c);
          // Sine for x and cosine for y put angle 0 at the top and turn clockwise.
          Vertex({centre.x + rx * std::sin(a0), centre.y + ry * std::cos(a0), 0}, 0.5f, 0.5f, c);
          Vertex({centre.x + rx * std::sin(a1), centre.y + ry * std::cos(a1), 0}, 0.5f, 0.5f, c);
        }
        return;
      }
    }
  }
  // Sprites have no pictures; a few names say their shape, so stars and dots read as such (an
  // empty star is the same star, dimmed).
  std::string name = image.sprite();
  // Makes the name tests below ignore case. The unsigned char parameter matters because tolower is
  // undefined for negative values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
  bool star = name.find("star") != std::string::npos;
  bool round = name.find("circle") != std::string::npos || name.find("dot") != std::string::npos;
  if (star || round) {
    if (star && name.find("empty") != std::string::npos) c.a *= 0.35f;
    Vector3 centre{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f, 0};
    float rx = (x1 - x0) * 0.5f, ry = (y1 - y0) * 0.5f;
    // Ten corners that alternate between the full radius and 0.45 make a five-pointed star; 32
    // full ones pass for a circle.
    int points = star ? 10 : 32;
    for (int i = 0; i < points; ++i) {
      auto corner = [&](int k) {
        // Corner k = points lands back on corner 0, with the same even parity in a star, so the
        // last triangle closes the shape.
        float a = 2.0f * Engine::Mathf::PI * static_cast<float>(k) / static_cast<float>(points);
        float r = star && (k % 2) ? 0.45f : 1.0f;
        return Vector3{centre.x + rx * r * std::sin(a), centre.y + ry * r * std::cos(a), 0};
      };
      Vertex(centre, 0.5f, 0.5f, c);
      Vertex(corner(i), 0.5f, 0.5f, c);
      Vertex(corner(i + 1), 0.5f, 0.5f, c);
    }
    return;
  }
  Rect(x0, y0, x1, y1, {0.5f, 0.5f}, {0.5f, 0.5f}, c, clip);
}

void FrameRenderer::State::DrawText(const Engine::UI::Text& text, float alpha, const ClipRect& clip) {
  Color c = Tint(text.color(), alpha);
  if (c.a <= 0.002f || text.text().empty()) return;
  auto* rt = text.rectTransform();
  auto corners = rt->GetWorldCorners();
  float x0 = std::min(corners[0].x, corners[2].x), x1 = std::max(corners[0].x, corners[2].x);
  float y0 = std::min(corners[0].y, corners[2].y), y1 = std::max(corners[0].y, corners[2].y);
  float localW = rt->rect().width;
  // A rectangle 400 units wide that covers 200 engine pixels gives 0.5.
  float unit = localW > 1e-3f ? (x1 - x0) / localW : 1.0f;  // engine pixels per canvas unit
  // Written this way round so that a NaN is turned away as well.
  if (!(unit > 0.0f)) return;
  // Text is made at its final size on the drawable, not stretched: size 40 at unit 0.5 and box
  // scale 0.5 asks for 10 pixels.
  int pixelSize = static_cast<int>(std::lround(text.fontSize() * unit * box.scale));
  int boxW = static_cast<int>(std::floor((x1 - x0) * box.scale));
  int boxH = static_cast<int>(std::floor((y1 - y0) * box.scale));
  int a = static_cast<int>(text.alignment());
  // The alignment counts along rows of three, from the top left: 5 is column 2 and row 1, so right
  // and middle.
  int col = a % 3, row = a / 3;
  const TextImage* img = texts->Get(text.text(), pixelSize, boxW, boxH, col);
  if (!img) return;
  // The picture is measured in drawable pixels; dividing by the box scale gives engine pixels, as
  // used by Rect.
  float tw = img->width / box.scale, th = img->height / box.scale;
  float left = col == 0 ? x0 : col == 1 ? (x0 + x1 - tw) * 0.5f : x1 - tw;
  // y points up, so the top row hangs from y1 and the bottom row stands on y0.
  float bottom = row == 0 ? y1 - th : row == 1 ? (y0 + y1 - th) * 0.5f : y0;
  // On whole drawable pixels, so glyphs stay sharp.
  left = std::round(left * box.scale) / box.scale;
  bottom = std::round(bottom * box.scale) / box.scale;
  UseTexture(img->texture);
  Rect(left, bottom, left + tw, bottom + th, {0, 0}, {1, 1}, c, clip);
}

void FrameRenderer::State::DrawUILine(const Engine::UI::UILineRenderer& line, Engine::UI::Canvas& canvas, float alpha) {
  Color c = Tint(line.color(), alpha);
  if (c.a <= 0.002f || line.pointCount() < 2) return;
  std::vector<Vector3> pts;
  for (const Vector2& p : line.points()) {
    // Points come in canvas units and the batch works in screen pixels; the thickness is scaled to
    // match below.
    Vector2 s = canvas.CanvasToScreenPoint(p);
    pts.push_back({s.x, s.y, 0});
  }
  UseTexture(white);
  float w = line.thickness() * canvas.scaleFactor();
  // Looking straight along z keeps the ribbon's sides in the plane of the screen. The eye is not
  // used, as the view is orthographic.
  DrawRibbon(pts, w, w, c, c, {0, 0, -1}, {0, 0, 1}, true, false);
}

// Draws an object and then its children, handing down the combined alpha and clip. Components are
// scanned twice so that a canvas group or mask takes effect wherever it stands in the list.
void FrameRenderer::State::DrawUIObject(Engine::GameObject& go, Engine::UI::Canvas& canvas, float alpha,
                                        const ClipRect& clip) {
  if (!go.activeInHierarchy()) return;
  ClipRect inner = clip;
  bool clips = viewports.count(&go) != 0;
  for (auto& comp : go.components()) {
    auto* c = comp.get();
    if (auto* group = dynamic_cast<Engine::UI::CanvasGroup*>(c)) {
      // Groups multiply: 0.5 inside 0.5 gives 0.25.
      if (group->enabled()) alpha *= group->alpha();
    } else if (auto* mask = dynamic_cast<Engine::UI::RectMask2D*>(c)) {
      if (mask->enabled()) clips = true;
    }
  }
  // Children would start from this same alpha, so the whole branch is skipped.
  if (alpha <= 0.002f) return;
  for (auto& comp : go.components()) {
    auto* c = comp.get();
    if (!c->enabled() || c->IsDestroyPending()) continue;
    if (auto* image = dynamic_cast<Engine::UI::Image*>(c)) {
      // The object's own graphics use the clip from above; its own rectangle limits only its
      // children.
      DrawImage(*image, alpha, clip);
    } else if (auto* text = dynamic_cast<Engine::UI::Text*>(c)) {
      DrawText(*text, alpha, clip);
    } else if (auto* line = dynamic_cast<Engine::UI::UILineRenderer*>(c)) {
      DrawUILine(*line, canvas, alpha);
    }
  }
  if (clips) {
    auto corners = Engine::UI::RectTransform::Of(&go)->GetWorldCorners();
    ClipRect own{std::min(corners[0].x, corners[2].x), std::min(corners[0].y, corners[2].y),
                 std::max(corners[0].x, corners[2].x), std::max(corners[0].y, corners[2].y)};
    inner = clip.Intersect(own);
    // Nothing below could show, so the children are not visited.
    if (inner.empty()) return;
  }
  // There is no depth test in the UI. Children come after their parent and in list order, so later
  // ones cover earlier ones.
  for (auto& child : go.children())
    if (child && !child->IsDestroyPending()) DrawUIObject(*child, canvas, alpha, inner);
}

void FrameRenderer::State::DrawCanvas(Engine::UI::Canvas& canvas) {
  // The viewports are collected before drawing because DrawUIObject looks each object up in the
  // set on its way down.
  viewports.clear();
  for (auto* scroll : canvas.gameObject()->GetComponentsInChildren<Engine::UI::ScrollRect>(false))
    if (scroll->enabled())
      if (auto* vp = scroll->viewport()) viewports.insert(vp->gameObject());
  DrawUIObject(*canvas.gameObject(), canvas, 1.0f, ClipRect{});
  Flush();
}

// Draws a whole frame. It sets the GL state it depends on, so it does not rely on what earlier
// code left behind.
void FrameRenderer::Draw(Engine::Runtime& runtime, int drawableWidth, int drawableHeight) {
  State& s = *_s;
  auto& rendering = runtime.Service<Engine::RenderingSystem>();
  s.screenW = rendering.screenWidth();
  s.screenH = rendering.screenHeight();
  _box = FitLetterbox(drawableWidth, drawableHeight, s.screenW, s.screenH);
  s.box = _box;

  // glClear is limited by the scissor, so it must be off for the bars around the box to turn
  // black.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(_box.x, _box.y, _box.width, _box.height);
  // The viewport does not limit glClear; the scissor keeps a camera's background colour off the
  // bars.
  glScissor(_box.x, _box.y, _box.width, _box.height);
  glEnable(GL_SCISSOR_TEST);

  std::vector<Engine::Camera*> cameras;
  for (Engine::Camera* c : rendering.Cameras())
    if (c->isActiveAndEnabled()) cameras.push_back(c);
  // Lower depth is drawn first. The stable sort keeps cameras of equal depth in the engine's
  // order, so they do not swap between frames.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](Engine::Camera* a, Engine::Camera* b) { return a->depth() < b->depth(); });
  for (size_t i = 0; i < cameras.size(); ++i) s.DrawCamera(runtime, *cameras[i], i == 0);

  // Canvases over the scene, in the engine's pixels.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  Mat4 ortho = Mat4::Identity();
  // Maps screen pixels to clip space with the origin at the bottom left: on a 1080-pixel-wide
  // screen, x = 0 gives -1, 540 gives 0 and 1080 gives 1.
  ortho.at(0, 0) = 2.0f / static_cast<float>(s.screenW);
  ortho.at(1, 1) = 2.0f / static_cast<float>(s.screenH);
  ortho.at(0, 3) = -1.0f;
  ortho.at(1, 3) = -1.0f;
  // Canvases are listed by the event system; without one, no UI is drawn.
  if (auto* events = runtime.TryService<Engine::UI::EventSystem>()) {
    s.Begin(ortho);
    for (Engine::UI::Canvas* canvas : events->Canvases())
      if (canvas->isActiveAndEnabled()) s.DrawCanvas(*canvas);
  }
  s.Flush();
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  // Comes after the last flush, since waiting vertices may use a text texture until then.
  s.texts->EndFrame();
  s.DropDeadMeshes();
}

}  // namespace Frontend
