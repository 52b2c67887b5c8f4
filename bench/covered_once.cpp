// The honest limit's inner loop: every run's pixels read, changed and written back with the
// widest vectors the processor has, chosen at run time as the renderer's kernels are.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "covered_once.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include "hwy/highway.h"
#include "workload.h"

HWY_BEFORE_NAMESPACE();
namespace covered_once {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void TouchRuns(const CoveredRun* runs, size_t count, uint32_t* frame) {
  const hn::ScalableTag<uint32_t> d;
  const size_t n = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  for (size_t r = 0; r < count; ++r) {
    uint32_t* const p = frame + runs[r].offset;
    const auto pixels = static_cast<size_t>(runs[r].count);
    size_t i = 0;
    for (; i + n <= pixels; i += n)
      hn::StoreU(hn::Add(hn::LoadU(d, p + i), one), d, p + i);
    for (; i < pixels; ++i) // the run's last few pixels
      p[i] += 1;
  }
}

} // namespace HWY_NAMESPACE
} // namespace covered_once
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace covered_once {
HWY_EXPORT(TouchRuns);
} // namespace covered_once

void TouchCoveredOnce(const std::vector<CoveredRun>& runs, uint32_t* frame) {
  HWY_DYNAMIC_DISPATCH(covered_once::TouchRuns)(runs.data(), runs.size(), frame);
}
#endif
