// The scripted session that tests/web/measure.mjs runs on the page, natively: 600 frames of
// 16 virtual milliseconds with a press after every 10th, as `explosions-record --frames 600
// --press-every 10` runs them, drawn by this thread alone (as on the page, which has no second
// thread) and with the drawing thread. The counter ms/frame is the wall time of RunFrame
// alone, as the page's own figure is, so the two can be set side by side.
#include "demo/demo.h"
#include "demo/script.h"
#include "os/os.h"
#include "particles/particles.h"
#include "random/random.h"
#include "render/render.h"
#include "render/test_hooks.h"
#include "window/core.h"
#include "window/window.h"

#include "support.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int64_t SessionFrames = 600;
constexpr int64_t PressEvery = 10;
char ProgramName[] = "bench_script";

// One whole session per iteration; the start-up and shutdown are outside the timing.
void Session(benchmark::State& state, bool oneThread) {
  PressScript script{};
  script.frames = SessionFrames;
  script.pressEvery = PressEvery;
  static char* arguments[2] = {ProgramName, nullptr};
  int64_t frameNs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The recorder's and the page's start and frame length.
    UseVirtualClock(static_cast<uint32_t>(ScriptStartMs), 0);
    SetVirtualFrameTicks(ScriptFrameMs * 1000);
    ResetRandomGenerator();
    StartUp(1, arguments);
    SetTestHook(&RendererTestHooks::oneDrawThread, oneThread);
    state.ResumeTiming();
    QueueScriptedEvents(script, 1, QueueWindowEvent);
    for (int64_t frame = 1; Demo.QuitRequested == 0; ++frame) {
      const int64_t start = ReadWallNanoseconds();
      RunFrame();
      frameNs += ReadWallNanoseconds() - start;
      ++frames;
      QueueScriptedEvents(script, frame + 1, QueueWindowEvent);
    }
    state.PauseTiming();
    FreeParticleList();
    ShutDown();
    SetVirtualFrameTicks(0);
    UseRealClock();
    state.ResumeTiming();
  }
  state.counters["ms/frame"] =
      frames > 0 ? static_cast<double>(frameNs) / 1e6 / static_cast<double>(frames) : 0;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_ScriptedSessionOneThread(benchmark::State& state) {
  Session(state, true);
}
void BM_ScriptedSession(benchmark::State& state) {
  Session(state, false);
}
BENCHMARK(BM_ScriptedSessionOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScriptedSession)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
