// The settled front: the draws at the front of a frame (the ground, the icons, then the
// particle pass's settled run) usually repeat the previous frame's exactly. A frame starts
// with opaque copies that cover the whole back buffer (the ground), so what stands in the
// buffer after the front depends on the front's draws alone. When they repeat a frame whose
// result was kept, one copy of the settled picture replaces them all. Draws are held back while
// they match; the first one that differs, or any look at the buffer, draws the held-back ones
// for real, so the picture is always the one that drawing everything would give.
#include "render/pipeline/front.h"

#include "render/pipeline/queue.h"
#include "render/store/back_buffer.h"
#include "render/test_hooks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

namespace {

constexpr int MaxFrontDraws = 64; // draws before the settled run that a frame can record

struct SettledPicture {
  bool valid;
  std::array<DrawRecord, MaxFrontDraws> draws; // the draws before the run
  int drawCount;
  uint64_t run;         // the settled run drawn after them
  int32_t runCount;     // its length
  uint32_t spriteEpoch; // the textures as they were
  uint64_t context;     // what else the run's draws depended on, as its caller said
  SpriteRecord picture; // the back buffer after the run, as a sprite to copy
};

struct SettledFrontState {
  uint64_t uses; // frames whose front came from a settled picture
  // The frame being drawn.
  std::array<DrawRecord, MaxFrontDraws> frame; // its draws before the settled run
  int frameCount;
  bool frameOverflow; // more draws than fit: this frame keeps nothing
  bool recording;     // still before the settled run
  bool runSeen;       // the frame has had its settled run
  bool inRun;         // between BeginSettledDraws and EndSettledDraws
  uint64_t run;       // the run being drawn
  int32_t runCount;
  int32_t runSupplied; // leading draws of it taken from the settled picture
  uint64_t runContext; // what else the run's draws depend on
  bool holding;        // draws are being held back
  int matched;         // the held-back draws: the settled picture's first `matched`
  SettledPicture kept;
  std::vector<int32_t> reach; // scratch of the coverage check, one entry per row
};
SettledFrontState Front{};

// Field by field, the corners bit for bit: the record has room for padding, whose bytes say
// nothing.
bool SameDraw(const DrawRecord& a, const DrawRecord& b) {
  return a.source == b.source && a.kind == b.kind && a.generation == b.generation && a.x == b.x &&
         a.y == b.y && std::memcmp(a.corners, b.corners, sizeof a.corners) == 0 &&
         a.blendSource == b.blendSource && a.blendDestination == b.blendDestination &&
         a.alpha == b.alpha;
}

// True when the sprite copies at the front of the draws overwrite every pixel of the screen
// before anything blends, so that nothing drawn before the frame shows through. Each row is
// followed as one covered stretch from its left edge.
bool CoversScreen(const DrawRecord* draws, int count) {
  const int width = BackBufferWidth();
  const int height = BackBufferHeight();
  if (width <= 0 || height <= 0) return false;
  Front.reach.assign(static_cast<size_t>(height), 0);
  for (int i = 0; i < count && draws[i].kind == DrawKindSprite; ++i) {
    const DrawRecord& d = draws[i];
    const int64_t left = std::max<int64_t>(d.x, 0);
    const int64_t right = std::min<int64_t>(int64_t{d.x} + d.source->width, width);
    const int64_t top = std::max<int64_t>(d.y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{d.y} + d.source->height, height);
    for (int64_t row = top; row < bottom; ++row) {
      int32_t& r = Front.reach[static_cast<size_t>(row)];
      if (left <= r && right > r) r = static_cast<int32_t>(right);
    }
  }
  return std::all_of(Front.reach.begin(), Front.reach.end(),
                     [width](int32_t r) { return r == width; });
}

void KeepPicture() {
  SettledPicture& k = Front.kept;
  k.valid = false;
  FinishDraws();
  if (Front.frameOverflow || !CoversScreen(Front.frame.data(), Front.frameCount)) return;
  const uint32_t* pixels = BackBufferPixels();
  if (pixels == nullptr) return;
  const size_t size = static_cast<size_t>(BackBufferWidth()) * BackBufferHeight();
  k.picture.pixels.resize(size); // allocates only when the screen's size changes
  std::memcpy(k.picture.pixels.data(), pixels, size * sizeof(uint32_t));
  k.picture.width = BackBufferWidth();
  k.picture.height = BackBufferHeight();
  std::copy_n(Front.frame.begin(), Front.frameCount, k.draws.begin());
  k.drawCount = Front.frameCount;
  k.run = Front.run;
  k.runCount = Front.runCount;
  k.spriteEpoch = SpriteEpoch();
  k.context = Front.runContext;
  k.valid = true;
}

void DrawHeldBackDraws() {
  SettledFrontState& p = Front;
  if (!p.holding) return;
  p.holding = false;
  for (int i = 0; i < p.matched; ++i)
    QueueDraw(p.kept.draws[i]);
  p.matched = 0;
}

// True when the frame's front so far is the kept picture's and the run may take it.
bool PictureFits(uint64_t run, int count, uint64_t context) {
  const SettledFrontState& p = Front;
  const SettledPicture& k = p.kept;
  return p.holding && p.matched == k.drawCount && !p.frameOverflow && p.frameCount == k.drawCount &&
         run == k.run && count >= k.runCount && SpriteEpoch() == k.spriteEpoch &&
         context == k.context;
}

// The kept picture in place of the front and the first kept.runCount draws of the run: one
// copy queued before the draws that follow, so that two drawing threads copy it band by
// band, each the rows it then draws on. The picture changes only in KeepPicture, which
// makes the queue first.
void CopySettledPicture() {
  SettledFrontState& p = Front;
  const SettledPicture& k = p.kept;
  // The picture was kept from this very screen: the run numbers and epochs match.
  assert(BackBufferPixels() != nullptr && k.picture.width == BackBufferWidth() &&
         k.picture.height == BackBufferHeight());
  DrawRecord copy{};
  copy.source = &k.picture;
  copy.kind = DrawKindSprite;
  QueueDraw(copy);
  p.holding = false;
  p.matched = 0;
  ++p.uses;
}

} // namespace

bool HoldBackDraw(const DrawRecord& r) {
  SettledFrontState& p = Front;
  if (p.recording) {
    if (p.frameCount < MaxFrontDraws)
      p.frame[p.frameCount++] = r;
    else
      p.frameOverflow = true;
  }
  if (!p.holding) return false;
  if (p.matched < p.kept.drawCount && SameDraw(r, p.kept.draws[p.matched])) {
    ++p.matched;
    return true;
  }
  DrawHeldBackDraws();
  return false;
}

// Before the frame's first draw nothing is held back, and the frame may still use its
// settled picture: a texture's change shows in its generation.
void MakeHeldBackDraws() {
  if (Front.matched > 0) DrawHeldBackDraws();
}

// Before the frame's first draw the buffer may be read or written freely: the covering
// copies overwrite it. Once the front has begun, a write could land in the settled picture.
void FrontBufferTouched() {
  if (Front.matched > 0) DrawHeldBackDraws();
  if (Front.recording && Front.frameCount > 0) Front.frameOverflow = true;
}

void StartFrontFrame() {
  SettledFrontState& p = Front;
  p.frameCount = 0;
  p.frameOverflow = false;
  p.recording = true;
  p.runSeen = false;
  p.inRun = false;
  p.matched = 0;
  p.holding = p.kept.valid;
}

void ForgetSettledPicture() {
  Front.kept.valid = false;
  StartFrontFrame();
}

// Made with the screen rather than when the second frame first keeps a picture: fresh memory
// stops on a fault at every page's first write (about 340 pages for 600 x 580, some
// milliseconds on a virtual machine), which would land on that frame.
void MakeSettledMemory() {
  const size_t size = static_cast<size_t>(BackBufferWidth()) * BackBufferHeight();
  Front.kept.valid = false;
  Front.kept.picture.pixels.assign(size, 0);
}

int BeginFrontRun(uint64_t run, int count, uint64_t context) {
  SettledFrontState& p = Front;
  if (p.runSeen || count <= 0) {
    DrawHeldBackDraws();
    p.recording = false;
    return 0;
  }
  int32_t supplied = 0;
  if (PictureFits(run, count, context)) {
    CopySettledPicture();
    supplied = p.kept.runCount;
  } else {
    DrawHeldBackDraws();
  }
  p.recording = false;
  p.runSeen = true;
  p.inRun = true;
  p.run = run;
  p.runCount = count;
  p.runSupplied = supplied;
  p.runContext = context;
  return supplied;
}

void EndFrontRun() {
  SettledFrontState& p = Front;
  if (!p.inRun) return;
  p.inRun = false;
  if (p.runSupplied == p.runCount) return; // nothing new: the settled picture stays as it is
  KeepPicture();
}

uint64_t SettledPictureUses() {
  return Front.uses;
}
