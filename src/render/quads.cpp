// The quad table and the device state: quads are made from texture sprites, sized, turned
// and drawn through the software device into the screen's back buffer. Also the settled
// run's door (render/settled.h): what the run's draws depend on beyond their records is the
// quad table and the open phase, both kept here.
#include "render/quads.h"

#include "render/pipeline/submit.h"
#include "render/pipeline/sync.h"
#include "render/settled.h"
#include "render/store/back_buffer.h"

#include <array>
#include <cstring>

namespace {

// One degree and a quarter turn in radians, as the corner placement has always used them;
// the small shortfalls against the exact values belong to the picture.
constexpr double Degree = 0.017452;
constexpr double QuarterTurn = 1.57068;

struct QuadTableState {
  std::array<Quad, MaxQuadNumber + 1> quads; // flat, indexed by quad number
  QuadDeviceState device;
  uint32_t epoch; // changes whenever a quad is made or the table emptied
};
QuadTableState Quads{};

// The corners RotateQuad places depend only on the half sizes and the reduced angle, so
// they are computed once per angle and looked up afterwards: a frame turns a quad for every
// particle, twice. A few half-size pairs are kept, replaced in turn.
constexpr int CornerTableSizes = 4;
constexpr int AngleCount = 719; // reduced angles -359..359
struct CornerSet {
  float x[4]; // corners 0 to 3
  float y[4];
};
struct CornerTable {
  int hw; // the half sizes the table is for
  int hh;
  std::array<bool, AngleCount> known;
  std::array<CornerSet, AngleCount> corners;
};
struct CornerTableState {
  int next; // the table replaced next
  std::array<CornerTable, CornerTableSizes> tables;
};
CornerTableState Corners{};

CornerSet ComputeCorners(int hw, int hh, int64_t a) {
  CornerSet out{};
  auto t = static_cast<float>(Degree * static_cast<double>(a - 90));
  for (const int corner : {0, 1, 3, 2}) {
    const double c = CornerCosine(static_cast<double>(t));
    const double s = CornerSine(static_cast<double>(t));
    const double x = hw * c + hh * s + hw;
    const double y = hw * s - hh * c + hh;
    out.x[corner] = static_cast<float>(static_cast<int>(x));
    out.y[corner] = static_cast<float>(static_cast<int>(y));
    t = static_cast<float>(t + QuarterTurn);
  }
  return out;
}

// a is already reduced to -359..359.
CornerSet LookUpCorners(int hw, int hh, int64_t a) {
  CornerTableState& c = Corners;
  if (ShortcutsOff()) return ComputeCorners(hw, hh, a);
  CornerTable* table = nullptr;
  for (CornerTable& t : c.tables)
    if (t.hw == hw && t.hh == hh) table = &t;
  if (table == nullptr) {
    table = &c.tables[static_cast<size_t>(c.next)];
    c.next = (c.next + 1) % CornerTableSizes;
    table->hw = hw;
    table->hh = hh;
    table->known.fill(false);
  }
  const auto i = static_cast<size_t>(a + 359);
  if (!table->known[i]) {
    table->corners[i] = ComputeCorners(hw, hh, a);
    table->known[i] = true;
  }
  return table->corners[i];
}

Quad* FindQuadSlot(int quad) {
  if (quad < 0 || quad > MaxQuadNumber) return nullptr;
  Quad& q = Quads.quads[quad];
  return q.texture != nullptr ? &q : nullptr;
}

// Four floats in one register, for SetCorners.
typedef float CornerPair __attribute__((vector_size(16)));

// The corners go in as two 16-byte stores, built in registers. DrawQuad soon reads them
// with 16-byte loads, and a load can take its data from a pending store only when one store
// covers it: field-by-field stores (or a pair built on the stack) make it wait until the
// stores reach the cache, and unturned quads, every glow among them, are set every draw.
void SetCorners(Quad& q, float w, float h) {
  static_assert(sizeof(q.vertices) == 2 * sizeof(CornerPair));
  const CornerPair top = {0, 0, w, 0};    // corners 0 and 1
  const CornerPair bottom = {0, h, w, h}; // corners 2 and 3
  std::memcpy(&q.vertices[0], &top, sizeof top);
  std::memcpy(&q.vertices[2], &bottom, sizeof bottom);
}

} // namespace

const Quad* FindQuad(int quad) {
  return FindQuadSlot(quad);
}

QuadDeviceState InspectQuadDevice() {
  return Quads.device;
}

void ResetQuadDevice() {
  Quads.device = QuadDeviceState{};
  SyncRenderer(RendererEvent::DeviceGone);
}

int StartQuadSystem() {
  for (Quad& q : Quads.quads)
    q = Quad{};
  ++Quads.epoch;
  Quads.device.phaseOpen = false;
  return 1;
}

// The quad refers to the sprite's own record, so it always shows the sprite's current pixels
// and key. Any quad already under the number is dropped first, also when the sprite fails.
intptr_t CreateQuad(int quad, int sprite) {
  if (quad < 0 || quad > MaxQuadNumber) return 0;
  Quad& q = Quads.quads[quad];
  q = Quad{};
  ++Quads.epoch;
  SpriteRecord* s = FindSprite(sprite);
  if (s == nullptr || s->mode != SpriteModeTexture) return 0;
  SetCorners(q, static_cast<float>(s->width), static_cast<float>(s->height));
  q.width = static_cast<int16_t>(s->width);
  q.height = static_cast<int16_t>(s->height);
  q.angle = 0;
  q.texture = s;
  return reinterpret_cast<intptr_t>(&q);
}

// The device needs a back buffer to draw into: without an open screen none is made and the
// phase stays closed. A phase that is already open stays open, and the call returns 0.
int BeginQuads() {
  QuadDeviceState& d = Quads.device;
  if (!d.made) {
    if (BackBufferPixels() == nullptr) return 0;
    d.made = true;
  }
  if (QuadPhasesFail() || d.phaseOpen) return 0;
  d.blendSource = BlendSrcAlpha;
  d.blendDestination = BlendInvSrcAlpha;
  d.phaseOpen = true;
  return 1;
}

void EndQuads() {
  SyncRenderer(RendererEvent::PhaseEnded);
  Quads.device.phaseOpen = false;
}

void SetQuadSize(int quad, int width, int height) {
  Quad* q = FindQuadSlot(quad);
  if (q == nullptr) return;
  q->width = static_cast<int16_t>(width);
  q->height = static_cast<int16_t>(height);
  SetCorners(*q, static_cast<float>(width), static_cast<float>(height));
}

// Places the corners on the vector (hw, -hh) turned by the angle and by successive quarter
// turns about the centre, going once round in the order 0, 1, 3, 2. The absolute form leaves
// the kept angle at 0, so a following relative turn starts from the unrotated quad.
void RotateQuad(int quad, int angle, int relative) {
  Quad* q = FindQuadSlot(quad);
  if (q == nullptr) return;
  const int hw = q->width / 2;
  const int hh = q->height / 2;
  int64_t a = angle;
  if (relative != 0) {
    a += q->angle;
    q->angle = static_cast<int16_t>(a);
  } else {
    q->angle = 0;
  }
  a %= 360;
  const CornerSet corners = LookUpCorners(hw, hh, a);
  for (int i = 0; i < 4; ++i) {
    q->vertices[i].x = corners.x[i];
    q->vertices[i].y = corners.y[i];
  }
}

void SetBlendFactors(int source, int destination) {
  QuadDeviceState& d = Quads.device;
  if (!d.made) return;
  d.blendSource = source;
  d.blendDestination = destination;
}

// Works on a copy of the corners: the quad keeps its geometry for the next draw.
void DrawQuad(int quad, int x, int y, int opacity) {
  const Quad* q = FindQuadSlot(quad);
  const QuadDeviceState& d = Quads.device;
  if (q == nullptr || !d.phaseOpen) return;
  DrawRecord r{};
  r.source = q->texture;
  r.kind = DrawKindQuad;
  r.generation = q->texture->generation;
  for (int i = 0; i < 4; ++i)
    r.corners[i] = {q->vertices[i].x + static_cast<float>(x),
                    q->vertices[i].y + static_cast<float>(y)};
  r.blendSource = d.blendSource;
  r.blendDestination = d.blendDestination;
  r.alpha = static_cast<uint32_t>(opacity) & 0xFF;
  SubmitDraw(r);
}

void DrawQuad(int quad, int x, int y) {
  DrawQuad(quad, x, y, 255);
}

// The record is the one DrawQuad would submit at (0, 0) after the particles' own sizing and
// turning; the quad and the device are put back as they were.
void PrepareQuadShape(int quad, int width, int height, int angle, int source, int destination) {
  Quad* q = FindQuadSlot(quad);
  if (q == nullptr) return;
  const Quad saved = *q;
  RotateQuad(quad, 0, 0);
  SetQuadSize(quad, width, height);
  if (angle != 0) RotateQuad(quad, angle, 1);
  DrawRecord r{};
  r.source = q->texture;
  r.kind = DrawKindQuad;
  r.generation = q->texture->generation;
  for (int i = 0; i < 4; ++i)
    r.corners[i] = {q->vertices[i].x, q->vertices[i].y};
  r.blendSource = source;
  r.blendDestination = destination;
  r.alpha = 255;
  *q = saved;
  PrepareSubmittedDraw(r);
}

void FreeAllQuads() {
  for (Quad& q : Quads.quads)
    q = Quad{};
  ++Quads.epoch;
}

// Beyond their records, which the caller promises are the same, the run's draws depend on
// the quads they draw (the table's epoch) and on the phase being open, which decides whether
// they draw at all.
int BeginSettledDraws(uint64_t run, int count) {
  const uint64_t context = uint64_t{Quads.epoch} << 1 | (Quads.device.phaseOpen ? 1 : 0);
  return BeginSubmittedRun(run, count, context);
}

void EndSettledDraws() {
  EndSubmittedRun();
}
