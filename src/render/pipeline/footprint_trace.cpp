// Making a footprint: the quad is traced with the rasteriser itself (TraceQuadTexels) into a
// box of texel numbers, the box is cut into runs, and the runs and their texels are laid into
// the arena.
#include "render/pipeline/footprint_table.h"

#include "render/raster/raster.h"

#include <cassert>

namespace {

// Calls run(row, start, end) for every run of the traced box, row by row: covered pixels
// whose texels are not keyed (nor idle) at either end, broken where KeyedGap such texels
// follow one another. The kernel leaves their pixels as they are, so the ones inside a run
// cost nothing but their share of the run.
template <class Run> void EachRun(int width, int height, Run run) {
  for (int row = 0; row < height; ++row) {
    const uint32_t* line = FootprintTable.box.get() + static_cast<size_t>(row) * width;
    const auto drawn = [&](int c) { return static_cast<int32_t>(line[c]) > 0; };
    int col = 0;
    while (col < width) {
      while (col < width && !drawn(col))
        ++col;
      if (col == width) break;
      const int start = col;
      int end = col + 1; // one past the last drawn pixel of the run
      for (int gap = 0; col < width && line[col] != 0 && gap < KeyedGap; ++col) {
        if (drawn(col)) {
          end = col + 1;
          gap = 0;
        } else {
          ++gap;
        }
      }
      col = end;
      run(row, start, end);
    }
  }
}

// The texture's texel numbers, made if they are not among the kept ones (in place of the
// ones used longest ago).
const uint32_t* TexelNumbersOf(const SpriteRecord& s, uint32_t generation, uint32_t epoch,
                               Colour idle) {
  ++FootprintTable.numberings;
  TexelNumbers* oldest = &FootprintTable.numbered[0];
  for (TexelNumbers& n : FootprintTable.numbered) {
    if (n.source == &s && n.generation == generation && n.epoch == epoch && n.idle == idle) {
      n.used = FootprintTable.numberings;
      return n.numbers.data();
    }
    if (n.used < oldest->used) oldest = &n;
  }
  TexelNumbers& n = *oldest;
  const size_t count = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  n.numbers.resize(count);
  for (size_t i = 0; i < count; ++i)
    n.numbers[i] = static_cast<uint32_t>(i + 1) |
                   (s.pixels[i] == s.colourKey || s.pixels[i] == idle ? KeyedBit : 0);
  n.source = &s;
  n.generation = generation;
  n.epoch = epoch;
  n.idle = idle;
  n.used = FootprintTable.numberings;
  return n.numbers.data();
}

} // namespace

// Traces the quad into the box and lays its runs and texels into the arena. False when the
// rasteriser would cover a pixel twice (`traced` false), when the quad or its texture is too
// large, or when no room can be made.
bool TraceFootprint(const DrawRecord& r, const ShapeKey& key, Footprint& f, bool& traced) {
  traced = true;
  const SpriteRecord& s = *r.source;
  const int32_t x[4] = {0, key.corner[0], key.corner[2], key.corner[4]};
  const int32_t y[4] = {0, key.corner[1], key.corner[3], key.corner[5]};
  const int32_t minX = *std::min_element(x, x + 4), maxX = *std::max_element(x, x + 4);
  const int32_t minY = *std::min_element(y, y + 4), maxY = *std::max_element(y, y + 4);
  const int width = maxX - minX, height = maxY - minY;
  if (width <= 0 || height <= 0 || width > BoxLimit || height > BoxLimit ||
      int64_t{s.width} * s.height > TexelLimit)
    return false;
  QuadCorner corners[4];
  for (int i = 0; i < 4; ++i)
    corners[i] = {static_cast<float>(x[i] - minX), static_cast<float>(y[i] - minY)};
  MakeFootprintBox(); // made with the screen, or here at first
  const uint32_t* const numbers = TexelNumbersOf(s, r.generation, SpriteEpoch(), key.idle);
  if (!TraceQuadTexels(corners, s.width, s.height, numbers, FootprintTable.box.get(), width,
                       height)) {
    traced = false;
    return false;
  }
  std::vector<TracedRun>& runs = FootprintTable.runs;
  runs.clear();
  size_t texels = 0;
  EachRun(width, height, [&](int row, int start, int end) {
    runs.push_back({row, start, end});
    texels += static_cast<size_t>(end - start);
  });
  const size_t runWords = static_cast<size_t>(height) + 1;
  const size_t texelWords = runWords + 3 * runs.size();
  size_t offset = 0;
  if (!ReserveInArena(texelWords + texels, offset)) return false;
  uint32_t* const out = FootprintTable.arena + offset;
  uint32_t texel = 0;
  int nextRow = 0; // rows up to it have their start
  for (size_t run = 0; run < runs.size(); ++run) {
    const TracedRun& t = runs[run];
    for (; nextRow <= t.row; ++nextRow)
      out[nextRow] = static_cast<uint32_t>(run);
    uint32_t* const words = out + runWords + 3 * run;
    words[0] = static_cast<uint32_t>(t.start);
    words[1] = static_cast<uint32_t>(t.end - t.start);
    words[2] = texel;
    const uint32_t* line = FootprintTable.box.get() + static_cast<size_t>(t.row) * width;
    for (int c = t.start; c < t.end; ++c)
      out[texelWords + texel++] = s.pixels[(line[c] & ~KeyedBit) - 1];
  }
  for (; nextRow <= height; ++nextRow)
    out[nextRow] = static_cast<uint32_t>(runs.size());
  f.left = minX;
  f.top = minY;
  f.rows = height;
  f.columns = width;
  f.pixels = static_cast<int32_t>(texels);
  f.offset = static_cast<uint32_t>(offset);
  f.words = static_cast<uint32_t>(texelWords + texels);
  f.runWords = static_cast<uint32_t>(runWords);
  f.texelWords = static_cast<uint32_t>(texelWords);
  return true;
}
