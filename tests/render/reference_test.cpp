// The whole fast pipeline (the draw queue, two drawing threads, the one-span rectangles, the
// row walks and the vector kernels, every shortcut on) against the plain reference renderer:
// random scenes drawn through the public drawing calls must give the reference's picture
// pixel for pixel, also partway through a scene.
#include "reference_raster.h"
#include "render/raster/blend.h"
#include "render/raster/raster.h"
#include "renderer_fixture.h"

#include <random>

namespace {

// Sprites 10 to 15 are textures with quads of the same numbers; 20 and 21 are opaque tiles.
constexpr int FirstTexture = 10;
struct TextureShape {
  int width;
  int height;
};
constexpr TextureShape TextureShapes[] = {{64, 64}, {1, 1},    {37, 23},
                                          {200, 3}, {96, 128}, {16, 40}};
constexpr int TextureCount = static_cast<int>(std::size(TextureShapes));
constexpr int FirstTile = 20;

struct SceneKind {
  const char* name;
  uint32_t seed;
  int draws;         // quad draws
  bool demoPairs;    // only the demo's two pairs, else any codes 0..14 now and then
  bool resized;      // random sizes, mirrored and empty ones too, else the texture's size
  bool turned;       // random turns, absolute and relative
  bool copiesInside; // opaque copies between the quads as well
};

const SceneKind SceneKinds[] = {
    {"the demo's pairs at the texture's size", 11, 300, true, false, false, false},
    {"the demo's pairs turned", 12, 300, true, false, true, false},
    {"the demo's pairs stretched, mirrored and turned", 13, 300, true, true, true, false},
    {"every factor code", 14, 300, false, true, true, false},
    {"copies between the quads", 15, 200, false, true, true, true},
};

class ReferenceTest : public RendererTest {
protected:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Texels from a small palette, so that keys are met often; one texture in three has no key.
  void MakeTextures() {
    const Colour palette[] = {Rgb(255, 255, 255), Rgb(0, 0, 0),     Rgb(200, 120, 40),
                              Rgb(30, 60, 90),    Rgb(250, 5, 128), Rgb(128, 128, 128)};
    for (int i = 0; i < TextureCount; ++i) {
      const TextureShape shape = TextureShapes[i];
      std::vector<Colour> texels(static_cast<size_t>(shape.width) * shape.height);
      for (Colour& t : texels)
        t = Between(0, 2) == 0 ? palette[Between(0, 5)] : static_cast<Colour>(Between(0, 0xFFFFFF));
      const Colour key = Between(0, 2) == 0 ? NoKey : palette[Between(0, 5)];
      ASSERT_TRUE(MakeSprite(FirstTexture + i, shape.width, shape.height, std::move(texels), key));
      ASSERT_NE(CreateQuad(FirstTexture + i, FirstTexture + i), 0);
    }
    for (int i = 0; i < 2; ++i) {
      const int w = i == 0 ? 256 : 45, h = i == 0 ? 256 : 70;
      std::vector<Colour> texels(static_cast<size_t>(w) * h);
      for (Colour& t : texels)
        t = static_cast<Colour>(Between(0, 0xFFFFFF));
      ASSERT_TRUE(MakeSprite(FirstTile + i, w, h, std::move(texels), NoKey, SpriteModePlain));
    }
  }

  static ReferenceTexture TextureOf(int sprite) {
    const SpriteRecord* s = FindSprite(sprite);
    return {s->pixels.data(), s->pixels.size(), s->width, s->height, s->colourKey};
  }

  void CopySprite(int sprite, int x, int y) {
    DrawSprite(sprite, x, y);
    ReferenceDraw d{};
    d.texture = TextureOf(sprite);
    d.x = x;
    d.y = y;
    draws_.push_back(d);
  }

  // One quad draw with random geometry, pair and opacity; the reference takes the quad's
  // corners as the quad holds them, moved to the drawing point.
  void RandomQuad(const SceneKind& kind) {
    const int quad = FirstTexture + Between(0, TextureCount - 1);
    if (kind.resized) {
      if (Between(0, 3) != 0) SetQuadSize(quad, Between(-100, 250), Between(-100, 250));
    } else {
      SetQuadSize(quad, TextureShapes[quad - FirstTexture].width,
                  TextureShapes[quad - FirstTexture].height);
    }
    if (kind.turned && Between(0, 1) == 0) RotateQuad(quad, Between(-720, 720), Between(0, 1));
    int source = BlendZero, destination = BlendSrcColor;
    const int pick = Between(0, 9);
    if (pick >= 4) source = BlendSrcColor, destination = BlendOne;
    if (!kind.demoPairs && pick >= 8) source = Between(0, 14), destination = Between(0, 14);
    SetBlendFactors(source, destination);
    const int x = Between(-200, 700), y = Between(-200, 680), opacity = Between(-20, 300);
    DrawQuad(quad, x, y, opacity);

    ReferenceDraw d{};
    d.quad = true;
    d.texture = TextureOf(quad);
    const Quad* q = FindQuad(quad);
    for (int i = 0; i < 4; ++i) {
      d.corners[2 * i] = q->vertices[i].x + static_cast<float>(x);
      d.corners[2 * i + 1] = q->vertices[i].y + static_cast<float>(y);
    }
    d.blendSource = source;
    d.blendDestination = destination;
    d.alpha = opacity & 0xFF;
    draws_.push_back(d);
  }

  std::mt19937 random_;
  std::vector<ReferenceDraw> draws_;
};

TEST_F(ReferenceTest, RandomScenesMatchTheReference) {
  for (const SceneKind& kind : SceneKinds) {
    SCOPED_TRACE(kind.name);
    random_.seed(kind.seed);
    draws_.clear();
    MakeTextures();
    ReferencePicture want = MakeReferencePicture(W, H, 0);
    Fill(0);
    // The ground: tiles over the whole screen, then some partly off it.
    for (int y = 0; y < H; y += 256)
      for (int x = 0; x < W; x += 256)
        CopySprite(FirstTile, x, y);
    for (int i = 0; i < 6; ++i)
      CopySprite(FirstTile + Between(0, 1), Between(-100, 650), Between(-100, 620));
    ASSERT_EQ(BeginQuads(), 1);
    for (int i = 0; i < kind.draws; ++i) {
      RandomQuad(kind);
      if (kind.copiesInside && Between(0, 19) == 0)
        CopySprite(FirstTile + 1, Between(-50, 600), Between(-50, 580));
      if (i == kind.draws / 2) {
        // Enough draws wait in the queue for the second thread to take half the stripes.
        EXPECT_GE(QueuedDrawCount(), 15);
        DrawReference(want, draws_);
        draws_.clear();
        ASSERT_EQ(ReferenceDifference(want, Px()), "") << "halfway";
      }
    }
    EndQuads();
    DrawReference(want, draws_);
    EXPECT_EQ(ReferenceDifference(want, Px()), "");
  }
}

// The renderer's blend equation against the reference's, for every pair of factor codes
// (unknown ones too) over a spread of colours and alphas.
TEST(ReferenceBlendTest, EquationIsTheReferences) {
  std::mt19937 random(7);
  const auto any = [&random](uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(0, high)(random);
  };
  for (int source = 0; source <= 14; ++source)
    for (int destination = 0; destination <= 14; ++destination)
      for (int i = 0; i < 400; ++i) {
        const Colour s = any(0xFFFFFF), d = any(0xFFFFFF);
        const int alpha = static_cast<int>(any(255));
        ASSERT_EQ(BlendPixel(source, destination, s, d, alpha),
                  ReferenceBlend(source, destination, s, d, alpha))
            << source << " / " << destination << ", source " << s << " over " << d << " at alpha "
            << alpha;
      }
}

// Each fast pair's per-pixel operation is the reference's equation with the row's codes, for
// all 65536 pairs of channel values (in a different order in each channel) and any alpha.
TEST(ReferenceBlendTest, FastPairsAreTheReferencesEquation) {
  for (const FastBlendPair& row : FastBlendPairs) {
    SCOPED_TRACE(row.name);
    for (uint32_t s = 0; s < 256; ++s)
      for (uint32_t d = 0; d < 256; ++d) {
        const Colour source = s | (255 - s) << 8 | ((s * 7) & 0xFF) << 16;
        const Colour destination = d | ((d * 3) & 0xFF) << 8 | (255 - d) << 16;
        ASSERT_EQ(row.pixel(source, destination),
                  ReferenceBlend(row.source, row.destination, source, destination,
                                 static_cast<int>((s + d) & 0xFF)))
            << "s " << s << " d " << d;
      }
  }
}

// Quads at the edges of what the renderer takes, drawn straight into a small target: corners
// up to 2^20 pixels out (triangles too large for the vector kernels' lanes), slivers, single
// pixels, a large texture shrunk to a few pixels, mirrored and crossed corners.
TEST(ReferenceEdgeTest, ExtremeQuadsMatchTheReference) {
  struct Case {
    const char* name;
    int textureWidth;
    int textureHeight;
    float corners[8]; // x, y of corners 0 to 3
  };
  constexpr float M = 1 << 20;
  const Case cases[] = {
      {"a rectangle 2^21 pixels wide", 64, 64, {-M, -5, M, -5, -M, 40, M, 40}},
      {"a diamond 2^21 pixels across", 64, 64, {0, -M, M, 0, -M, 0, 0, M}},
      {"a barely turned giant", 30, 30, {-M, -M, M, -M + 7, -M, M - 3, M, M}},
      {"a sliver", 64, 64, {0, 0, 200, 1, 0, 1, 200, 2}},
      {"a thin diagonal", 5, 64, {0, 0, 1, 0, 90, 60, 91, 61}},
      {"a single pixel", 64, 64, {10, 10, 11, 10, 10, 11, 11, 11}},
      {"a large texture shrunk", 300, 200, {20, 20, 27, 22, 18, 26, 25, 28}},
      {"mirrored both ways", 13, 9, {80, 50, 3, 50, 80, 4, 3, 4}},
      {"crossed corners", 17, 23, {5, 5, 90, 55, 90, 5, 5, 55}},
      {"fractions cut toward zero",
       8,
       8,
       {-3.75f, -2.5f, 40.9f, 0.5f, 0.25f, 33.99f, 41.5f, 35.5f}},
  };
  const int pairs[][2] = {{BlendZero, BlendSrcColor},
                          {BlendSrcColor, BlendOne},
                          {BlendSrcAlpha, BlendInvSrcAlpha},
                          {BlendDestColor, BlendInvSrcColor}};
  std::mt19937 random(99);
  const auto any = [&random] { return std::uniform_int_distribution<Colour>(0, 0xFFFFFF)(random); };
  constexpr int Width = 97, Height = 61;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteRecord texture{};
    texture.width = c.textureWidth;
    texture.height = c.textureHeight;
    texture.pixels.resize(static_cast<size_t>(c.textureWidth) * c.textureHeight);
    for (Colour& t : texture.pixels)
      t = any();
    texture.colourKey = texture.pixels[texture.pixels.size() / 2];
    QuadCorner corners[4];
    for (int i = 0; i < 4; ++i)
      corners[i] = {c.corners[2 * i], c.corners[2 * i + 1]};
    const RasterTexture raster{texture.pixels.data(), texture.pixels.size(), texture.width,
                               texture.height, texture.colourKey};
    for (const auto& pair : pairs) {
      ReferencePicture want = MakeReferencePicture(Width, Height, 0);
      for (uint32_t& p : want.pixel)
        p = any();
      std::vector<uint32_t> got = want.pixel;
      RasteriseQuad({got.data(), Width, Height}, raster, corners, 100, pair[0], pair[1]);
      ReferenceDraw d{};
      d.quad = true;
      d.texture = {texture.pixels.data(), texture.pixels.size(), texture.width, texture.height,
                   texture.colourKey};
      std::copy(std::begin(c.corners), std::end(c.corners), d.corners);
      d.blendSource = pair[0];
      d.blendDestination = pair[1];
      d.alpha = 100;
      DrawReference(want, {d});
      EXPECT_EQ(ReferenceDifference(want, got.data()), "") << pair[0] << " / " << pair[1];
    }
  }
}

} // namespace
