// The peers: other ways of drawing the workload's frame, each into a buffer of its own.
#include "workload.h"

#include "render/internal.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "sprites/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef EXPLOSIONS_PEER_PIXMAN
#include <pixman.h>
#endif
#ifdef EXPLOSIONS_PEER_GL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

namespace {

// Ground tiles as 2-D copies, clipped to the frame.
void CopyGround(uint32_t* frame) {
  // Looks up the ground sprite. If it is absent, the frame is left as it was, and the quads are
  // then drawn over whatever the buffer held.
  const SpriteRecord* g = FindSprite(SpriteGround);
  if (g == nullptr) return;
  for (int ty = 0; ty < FrameHeight; ty += 256)
    for (int tx = 0; tx < FrameWidth; tx += 256) {
      // Tiles start every 256 pixels and are clipped on the right and bottom edges. For example,
      // in a 600-pixel-wide frame the tile at tx 512 copies at most 88 pixels per row.
      const int w = std::min(g->width, FrameWidth - tx);
      const int h = std::min(g->height, FrameHeight - ty);
      for (int y = 0; y < h; ++y)
        std::memcpy(frame + (ty + y) * FrameWidth + tx, g->pixels.data() + y * g->width,
                    static_cast<size_t>(w) * 4);
    }
}

// Reads the byte at bit `shift`. Shifts 0, 8 and 16 give the three colour channels in the low 24
// bits.
int Channel(uint32_t c, int shift) {
  return static_cast<int>((c >> shift) & 0xFF);
}

// Blends the three colour channels one at a time and always leaves the top byte of the result at
// 0. Adding gives dc + sc²/255, rounded and capped at 255. Otherwise it multiplies, giving
// dc·sc/255, rounded.
uint32_t BlendScalar(bool adding, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int sc = Channel(s, shift);
    const int dc = Channel(d, shift);
    // A worked case: with sc = 128 and dc = 100, adding gives 100 + 16511/255 = 100 + 64 = 164,
    // and multiplying gives 12927/255 = 50.
    const int v = adding ? std::min(255, dc + (sc * sc + 127) / 255) : (dc * sc + 127) / 255;
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// Barycentric weights of (px, py) in triangle a, b, c; false when outside or degenerate.
bool Weights(const float* x, const float* y, int a, int b, int c, float px, float py,
             float (&wt)[3]) {
  // `area` is twice the signed area of the triangle. It is zero for collinear corners. Dividing by
  // it makes the weights independent of winding, so clockwise and anticlockwise corner orders both
  // work.
  const float area = (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
  if (area == 0) return false;
  // Each weight is the sub-triangle opposite its corner over the whole area. For a = (0,0), b =
  // (64,0), c = (0,64) and p = (16,16), the area is 4096 and the weights are 0.5, 0.25 and 0.25. A
  // pixel exactly on an edge gets a zero weight and still counts as inside.
  wt[0] = ((x[b] - px) * (y[c] - py) - (y[b] - py) * (x[c] - px)) / area;
  wt[1] = ((x[c] - px) * (y[a] - py) - (y[c] - py) * (x[a] - px)) / area;
  wt[2] = 1 - wt[0] - wt[1];
  return wt[0] >= 0 && wt[1] >= 0 && wt[2] >= 0;
}

#ifdef EXPLOSIONS_PEER_PIXMAN
// Three pixel copies per sprite, one for each kind of draw. Each image points into its vector's
// storage rather than owning a copy, so a vector must not be resized or freed while its image
// exists.
struct PixmanTextures {
  std::vector<uint32_t> keyed, squared, mask; // the texels behind the images below
  pixman_image_t* keyedImage;   // keyed texels transparent, others opaque (premultiplied)
  pixman_image_t* squaredImage; // keyed texels 0, others squared per channel
  pixman_image_t* maskImage;    // component alpha: keyed texels white, one white border
  int width;
  int height;
};
// Textures are indexed by sprite number. Slots that StartPixmanPeer does not prepare keep null
// images and are skipped when drawing. `started` is set only once every image exists.
struct PixmanState {
  bool started;
  PixmanTextures textures[9];
  std::vector<uint32_t> frame;
  std::vector<uint32_t> ground;
  pixman_image_t* frameImage;
  pixman_image_t* groundImage;
  pixman_image_t* white;
};
// Zero-initialised, so every image pointer starts null and StopPixmanPeer can run before any
// start.
PixmanState Pixman{};

// The stride is w·4 bytes. Nearest filtering samples single texels, so transformed quads are not
// smoothed, matching the other peers' nearest lookups.
pixman_image_t* Image(pixman_format_code_t format, int w, int h, std::vector<uint32_t>& bits) {
  pixman_image_t* image = pixman_image_create_bits(format, w, h, bits.data(), w * 4);
  pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  return image;
}

// Releases the images before the vectors they point into are freed by the reset.
void DestroyTextures(PixmanTextures& t) {
  for (pixman_image_t* image : {t.keyedImage, t.squaredImage, t.maskImage})
    if (image != nullptr) pixman_image_unref(image);
  t = PixmanTextures{};
}

// Keyed texels keep 0 in `keyed` and `squared` and white in `mask`. Every other texel is opaque in
// `keyed`, holds each channel squared over 255 (for example 128 becomes 64) in `squared`, and
// holds its colour in `mask`.
void PrepareTextures(PixmanTextures& t, const SpriteRecord& s) {
  const int w = s.width;
  const int h = s.height;
  t.width = w;
  t.height = h;
  t.keyed.assign(static_cast<size_t>(w) * h, 0);
  t.squared.assign(static_cast<size_t>(w) * h, 0);
  // The mask is two texels wider and taller than the sprite. The surrounding white ring is what
  // padded samples outside the sprite read.
  t.mask.assign(static_cast<size_t>(w + 2) * (h + 2), 0xFFFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = s.pixels[y * w + x];
      if (c == s.colourKey) continue;
      t.keyed[y * w + x] = c | 0xFF000000;
      uint32_t sq = 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = Channel(c, shift);
        sq |= ((v * v + 127) / 255) << shift;
      }
      t.squared[y * w + x] = sq;
      // Shifted by one row and one column, past the white border.
      t.mask[(y + 1) * (w + 2) + x + 1] = c | 0xFF000000;
    }
  t.keyedImage = Image(PIXMAN_a8b8g8r8, w, h, t.keyed);
  t.squaredImage = Image(PIXMAN_a8b8g8r8, w, h, t.squared);
  t.maskImage = Image(PIXMAN_a8b8g8r8, w + 2, h + 2, t.mask);
  // With component alpha, each mask channel scales the matching frame channel. Under IN_REVERSE
  // with a white source, the frame channel is multiplied by the mask channel, so white texels
  // leave the frame unchanged.
  pixman_image_set_component_alpha(t.maskImage, 1);
  // Padding repeats the white edge. Pixels of the bounding box that fall outside a rotated quad
  // are therefore multiplied by white and keep their value.
  pixman_image_set_repeat(t.maskImage, PIXMAN_REPEAT_PAD);
}

// The map from frame coordinates to texture coordinates for a quad's corners 0, 1, 2;
// false when the quad is the plain unrotated square (drawn with an offset instead).
bool QuadTransform(const WorkloadQuad& q, int w, int h, double border, pixman_transform_t& t) {
  // (ax, ay) is the frame step per texel along the sprite's x edge, from corner 0 to corner 1.
  // (bx, by) is the step along its y edge, from corner 0 to corner 2. `m` below inverts that map.
  const double ax = (q.cornerX[1] - q.cornerX[0]) / w, ay = (q.cornerY[1] - q.cornerY[0]) / w;
  const double bx = (q.cornerX[2] - q.cornerX[0]) / h, by = (q.cornerY[2] - q.cornerY[0]) / h;
  // An exact unscaled, unrotated quad takes the integer-offset path, where pixman needs no
  // transform.
  if (ax == 1 && ay == 0 && bx == 0 && by == 1) return false;
  double det = ax * by - ay * bx;
  // A degenerate quad is given a tiny determinant, so the matrix gets very large but finite
  // entries instead of dividing by zero.
  if (det == 0) det = 1e-6;
  // For example, corners (100,100), (100,164) and (36,100) with w = h = 64 give ax = 0, ay = 1, bx
  // = -1, by = 0 and det = 1. The result is ox = -100, oy = 100, which maps frame point (100,164)
  // to texel (64, 0).
  const double m[2][2] = {{by / det, -bx / det}, {-ay / det, ax / det}};
  const double ox = -(m[0][0] * q.cornerX[0] + m[0][1] * q.cornerY[0]) + border;
  const double oy = -(m[1][0] * q.cornerX[0] + m[1][1] * q.cornerY[0]) + border;
  // A pixman transform maps destination coordinates to source coordinates, so the inverse is
  // stored. The bottom row stays at the identity, which keeps the map affine.
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(m[0][0]);
  t.matrix[0][1] = pixman_double_to_fixed(m[0][1]);
  t.matrix[0][2] = pixman_double_to_fixed(ox);
  t.matrix[1][0] = pixman_double_to_fixed(m[1][0]);
  t.matrix[1][1] = pixman_double_to_fixed(m[1][1]);
  t.matrix[1][2] = pixman_double_to_fixed(oy);
  return true;
}

// Adding quads use ADD with the squared texels. Multiplying quads use either MULTIPLY with the
// keyed texels (which are transparent where keyed) or, for the in-reverse variant, IN_REVERSE of a
// white source through the padded mask.
void CompositeQuad(const WorkloadQuad& q, PixmanVariant variant) {
  PixmanTextures& t = Pixman.textures[q.quad];
  // Only sprites 1, 2, 6, 7 and 8 get textures. Quads of any other sprite draw nothing here.
  if (t.keyedImage == nullptr) return;
  const bool adding = q.source == BlendSrcColor;
  const bool masked = !adding && variant == PixmanInReverseAdd;
  pixman_image_t* image = adding ? t.squaredImage : masked ? t.maskImage : t.keyedImage;
  pixman_transform_t transform;
  const int border = masked ? 1 : 0;
  // Unrotated quads are placed at corner 0, truncated to whole pixels.
  if (!QuadTransform(q, t.width, t.height, border, transform)) {
    const int x = static_cast<int>(q.cornerX[0]);
    const int y = static_cast<int>(q.cornerY[0]);
    // For the masked draw, the mask origin starts at (1,1) to skip the border, so texel (0,0)
    // lands on (x, y).
    if (masked)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, Pixman.white, image, Pixman.frameImage, 0, 0,
                               border, border, x, y, t.width, t.height);
    else
      pixman_image_composite32(adding ? PIXMAN_OP_ADD : PIXMAN_OP_MULTIPLY, image, nullptr,
                               Pixman.frameImage, 0, 0, 0, 0, x, y, t.width, t.height);
    return;
  }
  const float* cx = q.cornerX;
  const float* cy = q.cornerY;
  // The box around all four corners is not clipped here, because pixman clips the composite to the
  // frame image.
  const int x0 = static_cast<int>(std::floor(std::min({cx[0], cx[1], cx[2], cx[3]})));
  const int y0 = static_cast<int>(std::floor(std::min({cy[0], cy[1], cy[2], cy[3]})));
  const int x1 = static_cast<int>(std::ceil(std::max({cx[0], cx[1], cx[2], cx[3]})));
  const int y1 = static_cast<int>(std::ceil(std::max({cy[0], cy[1], cy[2], cy[3]})));
  // The image is shared with the unrotated path, so the transform is set only for this call and
  // cleared afterwards. A leftover transform would misplace later offset-only draws of the same
  // sprite.
  pixman_image_set_transform(image, &transform);
  if (masked)
    pixman_image_composite32(PIXMAN_OP_IN_REVERSE, Pixman.white, image, Pixman.frameImage, 0, 0, x0,
                             y0, x0, y0, x1 - x0, y1 - y0);
  else
    pixman_image_composite32(adding ? PIXMAN_OP_ADD : PIXMAN_OP_MULTIPLY, image, nullptr,
                             Pixman.frameImage, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
  pixman_image_set_transform(image, nullptr);
}
#endif

#ifdef EXPLOSIONS_PEER_GL
// `target` is the texture behind `framebuffer`, and both peers draw into it. `textures` is indexed
// by sprite number. The zero start leaves `display` equal to EGL_NO_DISPLAY.
struct GlState {
  bool started;
  EGLDisplay display;
  EGLContext context;
  GLuint target;
  GLuint framebuffer;
  GLuint program;
  GLint position;
  GLint texel;
  GLuint textures[9];
};
GlState Gl{};

// Maps pixel coordinates for a 600 by 580 target to clip space without flipping y. Frame row 0 is
// therefore GL's bottom row, which is the first row glReadPixels returns, so the read-back has the
// same row order as the other peers.
const char* const VertexShader = R"(
attribute vec2 position;
attribute vec2 texel;
varying vec2 uv;
void main() {
  uv = texel;
  gl_Position = vec4(position.x * (2.0 / 600.0) - 1.0, position.y * (2.0 / 580.0) - 1.0, 0, 1);
}
)";
// Texels with alpha below one half are discarded, which is how keyed texels are dropped. Blending
// is left to glBlendFunc.
const char* const FragmentShader = R"(
precision mediump float;
uniform sampler2D image;
varying vec2 uv;
void main() {
  vec4 c = texture2D(image, uv);
  if (c.a < 0.5) discard;
  gl_FragColor = vec4(c.rgb, 1.0);
}
)";

// The compile status is not read here. A shader that fails to compile makes the program's link
// fail in StartGlPeer.
GLuint Shader(GLenum kind, const char* text) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

// A texture of the sprite with alpha 0 on keyed texels (texture sprites) and 255 elsewhere.
GLuint Texture(const SpriteRecord& s, bool keyed) {
  // Byte order in memory is R, G, B, A, which is what GL_RGBA with GL_UNSIGNED_BYTE reads. On a
  // little-endian machine this puts red in the low byte of each word, as PIXMAN_a8b8g8r8 and the
  // PPM writer expect.
  std::vector<uint32_t> texels(s.pixels.size());
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = keyed && s.pixels[i] == s.colourKey ? 0 : s.pixels[i] | 0xFF000000;
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // Nearest filtering matches the scalar peer's single-texel lookup. Clamping keeps samples at u
  // or v equal to 1 on the last texel.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.width, s.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  return t;
}

void DrawGlQuad(GLuint texture, const float (&corners)[4][2]) {
  // Corners 0 to 3 are top-left, top-right, bottom-left and bottom-right. The strip draws
  // triangles (0,1,2) and (1,2,3), the same split as the scalar peer's (0,1,2) and (1,3,2).
  static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  glBindTexture(GL_TEXTURE_2D, texture);
  // These are client-side arrays, read when glDrawArrays runs. They stay valid because that call
  // comes before this function returns.
  glVertexAttribPointer(static_cast<GLuint>(Gl.position), 2, GL_FLOAT, GL_FALSE, 0, corners);
  glVertexAttribPointer(static_cast<GLuint>(Gl.texel), 2, GL_FLOAT, GL_FALSE, 0, uv);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
#endif

} // namespace

// Draws the ground, then each quad in workload order. Order matters because adding and multiplying
// quads do not commute. Every pixel centre in a quad's clipped bounding box is located in triangle
// (0,1,2) or (1,3,2), its texture coordinates are interpolated, and the nearest texel is blended
// in unless it is keyed.
void DrawWorkloadScalar(const Workload& w, uint32_t* frame) {
  CopyGround(frame);
  // These are the texture coordinates of corners 0 to 3, in the same order as the GL peer's.
  static const float U[4] = {0, 1, 0, 1};
  static const float V[4] = {0, 0, 1, 1};
  for (const WorkloadQuad& q : w.quads) {
    const SpriteRecord* s = FindSprite(q.quad);
    if (s == nullptr || s->width <= 0 || s->height <= 0) continue;
    const bool adding = q.source == BlendSrcColor;
    const float* cx = q.cornerX;
    const float* cy = q.cornerY;
    // The bounding box is clipped to the frame, so pixels outside it are never sampled.
    const int x0 =
        std::max(0, static_cast<int>(std::floor(std::min({cx[0], cx[1], cx[2], cx[3]}))));
    const int y0 =
        std::max(0, static_cast<int>(std::floor(std::min({cy[0], cy[1], cy[2], cy[3]}))));
    const int x1 =
        std::min(FrameWidth, static_cast<int>(std::ceil(std::max({cx[0], cx[1], cx[2], cx[3]}))));
    const int y1 =
        std::min(FrameHeight, static_cast<int>(std::ceil(std::max({cy[0], cy[1], cy[2], cy[3]}))));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const float px = static_cast<float>(x) + 0.5f;
        const float py = static_cast<float>(y) + 0.5f;
        float wt[3];
        int a = 0, b = 1, c = 2;
        // The second triangle is tried only when the first one misses. Pixels on the shared edge
        // between corners 1 and 2 are therefore taken by the first.
        if (!Weights(cx, cy, a, b, c, px, py, wt)) {
          a = 1, b = 3, c = 2;
          if (!Weights(cx, cy, a, b, c, px, py, wt)) continue;
        }
        const float u = wt[0] * U[a] + wt[1] * U[b] + wt[2] * U[c];
        const float v = wt[0] * V[a] + wt[1] * V[b] + wt[2] * V[c];
        // u = 1 would give texel `width`, so it is clamped. For example, u = 0.5 on a 64-wide
        // sprite gives texel 32.
        const int tx =
            std::clamp(static_cast<int>(u * static_cast<float>(s->width)), 0, s->width - 1);
        const int ty =
            std::clamp(static_cast<int>(v * static_cast<float>(s->height)), 0, s->height - 1);
        const uint32_t texel = s->pixels[ty * s->width + tx];
        // The key is compared against the whole 32-bit texel.
        if (texel == s->colourKey) continue;
        uint32_t& d = frame[y * FrameWidth + x];
        d = BlendScalar(adding, texel, d);
      }
  }
}

// Reads and writes every pixel once with a change, so the work cannot be dropped as a no-op.
// Unsigned values wrap at the top.
void TouchFrameOnce(uint32_t* frame) {
  for (int i = 0; i < FrameWidth * FrameHeight; ++i)
    frame[i] += 1;
}

// Returns runs for the ground (one per frame row) and then, for each quad, the runs of pixels it
// covers, without merging overlaps. Overdraw is therefore counted once per quad.
std::vector<CoveredRun> CoveredRuns(const Workload& w) {
  std::vector<CoveredRun> runs;
  for (int y = 0; y < FrameHeight; ++y)
    runs.push_back({y * FrameWidth, FrameWidth});
  std::vector<uint32_t> box;
  for (const WorkloadQuad& q : w.quads) {
    // The quad's coverage as the rasteriser finds it, in a box around its corners.
    const float left = *std::min_element(q.cornerX, q.cornerX + 4);
    const float top = *std::min_element(q.cornerY, q.cornerY + 4);
    // Box sizes and origins are truncated from the float extents of the corners.
    const int width = static_cast<int>(*std::max_element(q.cornerX, q.cornerX + 4) - left);
    const int height = static_cast<int>(*std::max_element(q.cornerY, q.cornerY + 4) - top);
    QuadCorner corners[4];
    for (int i = 0; i < 4; ++i)
      corners[i] = {q.cornerX[i] - left, q.cornerY[i] - top};
    box.assign(static_cast<size_t>(width) * height, 0);
    // The box is sized before the check so that a zero-sized quad assigns nothing. A quad is
    // skipped when it has no area or when tracing returns false. Nonzero entries mark covered
    // pixels.
    if (width <= 0 || height <= 0 || !TraceQuadTexels(corners, 64, 64, box.data(), width, height))
      continue;
    for (int by = 0; by < height; ++by) {
      const int y = by + static_cast<int>(top);
      if (y < 0 || y >= FrameHeight) continue;
      // `bx` advances either in the skip branch or inside the run loop. A run ends at an uncovered
      // entry or at the frame's right edge. For example, box row 0,1,1,1,0 at left 10 and y 5
      // gives the run {5·FrameWidth + 11, 3}.
      for (int bx = 0; bx < width;) {
        const int x = bx + static_cast<int>(left);
        if (box[static_cast<size_t>(by) * width + bx] == 0 || x < 0 || x >= FrameWidth) {
          ++bx;
          continue;
        }
        int count = 0;
        while (bx < width && x + count < FrameWidth &&
               box[static_cast<size_t>(by) * width + bx] != 0) {
          ++count;
          ++bx;
        }
        runs.push_back({y * FrameWidth + x, count});
      }
    }
  }
  return runs;
}

// Summed in 64 bits, so large overdraw counts do not overflow an int.
int64_t CoveredPixels(const std::vector<CoveredRun>& runs) {
  int64_t pixels = 0;
  for (const CoveredRun& r : runs)
    pixels += r.count;
  return pixels;
}

// Copies one whole frame. The two buffers must not overlap.
void CopyFrame(const uint32_t* from, uint32_t* to) {
  std::memcpy(to, from, sizeof(uint32_t) * FrameWidth * FrameHeight);
}

#ifdef EXPLOSIONS_PEER_PIXMAN
// Stops first, so a second start rebuilds everything. If a sprite is missing, it returns false
// with `started` still false, and the textures made so far remain until the next stop.
bool StartPixmanPeer() {
  StopPixmanPeer();
  const SpriteRecord* ground = FindSprite(SpriteGround);
  if (ground == nullptr) return false;
  for (const int n : {1, 2, 6, 7, 8}) {
    const SpriteRecord* s = FindSprite(n);
    if (s == nullptr || s->width <= 0) return false;
    PrepareTextures(Pixman.textures[n], *s);
  }
  Pixman.frame.assign(static_cast<size_t>(FrameWidth) * FrameHeight, 0);
  // x8b8g8r8 ignores the top byte, so the frame's alpha plays no part in blending.
  Pixman.frameImage = Image(PIXMAN_x8b8g8r8, FrameWidth, FrameHeight, Pixman.frame);
  // The ground pixels are copied so that the ground image's bits belong to this state.
  Pixman.ground = ground->pixels;
  Pixman.groundImage = Image(PIXMAN_x8b8g8r8, ground->width, ground->height, Pixman.ground);
  // White at full alpha is the source that IN_REVERSE scales by the mask.
  const pixman_color_t white = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  Pixman.white = pixman_image_create_solid_fill(&white);
  Pixman.started = true;
  return true;
}

// SRC replaces each 256 by 256 tile. The quads follow in workload order, because adds and
// multiplies do not commute.
void DrawWorkloadPixman(const Workload& w, PixmanVariant variant) {
  if (!Pixman.started) return;
  for (int y = 0; y < FrameHeight; y += 256)
    for (int x = 0; x < FrameWidth; x += 256)
      pixman_image_composite32(PIXMAN_OP_SRC, Pixman.groundImage, nullptr, Pixman.frameImage, 0, 0,
                               0, 0, x, y, 256, 256);
  for (const WorkloadQuad& q : w.quads)
    CompositeQuad(q, variant);
}

// Returns null until a start succeeds.
const uint32_t* PixmanFrame() {
  return Pixman.started ? Pixman.frame.data() : nullptr;
}

// All images are released before the reset frees the vectors they draw from.
void StopPixmanPeer() {
  for (PixmanTextures& t : Pixman.textures)
    DestroyTextures(t);
  for (pixman_image_t* image : {Pixman.frameImage, Pixman.groundImage, Pixman.white})
    if (image != nullptr) pixman_image_unref(image);
  Pixman = PixmanState{};
}
#else
// Without the peer built in, it never starts, and drawing ignores the workload and variant.
bool StartPixmanPeer() {
  return false;
}
void DrawWorkloadPixman(const Workload& /*w*/, PixmanVariant /*variant*/) {}
const uint32_t* PixmanFrame() {
  return nullptr;
}
void StopPixmanPeer() {}
#endif

#ifdef EXPLOSIONS_PEER_GL
// Uses Mesa's surfaceless platform, so no window or surface exists. All drawing goes to a
// texture-backed framebuffer. It stops first, so repeated starts rebuild everything.
bool StartGlPeer() {
  StopGlPeer();
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) return false;
  Gl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (Gl.display == EGL_NO_DISPLAY || !eglInitialize(Gl.display, nullptr, nullptr)) return false;
  eglBindAPI(EGL_OPENGL_ES_API);
  // A surface type of 0 asks for no surface kind, since the drawing target is a framebuffer
  // object.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(Gl.display, configAttributes, &config, 1, &count) || count < 1) {
    eglTerminate(Gl.display);
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  Gl.context = eglCreateContext(Gl.display, config, EGL_NO_CONTEXT, contextAttributes);
  if (Gl.context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(Gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, Gl.context)) {
    eglTerminate(Gl.display);
    return false;
  }
  // The target is allocated without contents. The ground tiles fill it on every draw.
  glGenTextures(1, &Gl.target);
  glBindTexture(GL_TEXTURE_2D, Gl.target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, FrameWidth, FrameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glGenFramebuffers(1, &Gl.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, Gl.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Gl.target, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  glViewport(0, 0, FrameWidth, FrameHeight);
  Gl.program = glCreateProgram();
  glAttachShader(Gl.program, Shader(GL_VERTEX_SHADER, VertexShader));
  glAttachShader(Gl.program, Shader(GL_FRAGMENT_SHADER, FragmentShader));
  glLinkProgram(Gl.program);
  GLint linked = 0;
  glGetProgramiv(Gl.program, GL_LINK_STATUS, &linked);
  if (!linked) return false;
  glUseProgram(Gl.program);
  Gl.position = glGetAttribLocation(Gl.program, "position");
  Gl.texel = glGetAttribLocation(Gl.program, "texel");
  glEnableVertexAttribArray(static_cast<GLuint>(Gl.position));
  glEnableVertexAttribArray(static_cast<GLuint>(Gl.texel));
  // Textures are made for sprites 0, 1, 2, 6, 7 and 8. Only the ground sprite gets no key.
  for (const int n : {0, 1, 2, 6, 7, 8}) {
    const SpriteRecord* s = FindSprite(n);
    if (s == nullptr || s->width <= 0) return false;
    Gl.textures[n] = Texture(*s, n != SpriteGround);
  }
  Gl.started = true;
  return true;
}

// With blending off, the ground tiles replace what was there. Adding quads use src·src + dst, and
// multiplying quads use dst·src, matching BlendScalar's two formulas apart from GL's rounding.
// glFinish makes each call include the completion of the drawing.
void DrawWorkloadGl(const Workload& w) {
  if (!Gl.started) return;
  glDisable(GL_BLEND);
  for (int y = 0; y < FrameHeight; y += 256)
    for (int x = 0; x < FrameWidth; x += 256) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      // Tiles that reach past the viewport are clipped by GL.
      const float corners[4][2] = {{fx, fy}, {fx + 256, fy}, {fx, fy + 256}, {fx + 256, fy + 256}};
      DrawGlQuad(Gl.textures[SpriteGround], corners);
    }
  glEnable(GL_BLEND);
  for (const WorkloadQuad& q : w.quads) {
    if (q.source == BlendSrcColor)
      glBlendFunc(GL_SRC_COLOR, GL_ONE);
    else
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    float corners[4][2];
    for (int i = 0; i < 4; ++i) {
      corners[i][0] = q.cornerX[i];
      corners[i][1] = q.cornerY[i];
    }
    DrawGlQuad(Gl.textures[q.quad], corners);
  }
  glFinish();
}

// `frame` must hold FrameWidth·FrameHeight pixels. Alpha is cleared so the result has the same
// 24-bit layout as the other buffers.
void ReadGlFrame(uint32_t* frame) {
  if (!Gl.started) return;
  glReadPixels(0, 0, FrameWidth, FrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame);
  for (int i = 0; i < FrameWidth * FrameHeight; ++i)
    frame[i] &= 0xFFFFFF;
}

// The context is released from the thread before it is destroyed. A zeroed display means nothing
// was started, and the final reset lets a later start begin from nothing.
void StopGlPeer() {
  if (Gl.display != nullptr) {
    eglMakeCurrent(Gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (Gl.context != EGL_NO_CONTEXT) eglDestroyContext(Gl.display, Gl.context);
    eglTerminate(Gl.display);
  }
  // The reset also clears `started`, so later draws and reads do nothing until another start
  // succeeds.
  Gl = GlState{};
}
#else
// Without the peer built in, it never starts, draws nothing and reads nothing into frame.
bool StartGlPeer() {
  // Without the GL peer built in, the callers report it as not available.
  return false;
}
void DrawWorkloadGl(const Workload& /*w*/) {}
void ReadGlFrame(uint32_t* /*frame*/) {}
void StopGlPeer() {}
#endif
