// The browser page's program: the demo's start-up, one step per task, then one frame per
// animation frame, called by the browser (Emscripten's main loop), so the page is never
// blocked; the display's refresh paces the frames. With a press script (the page's query
// string, handed over as arguments and read by the session's option table, demo/script.h:
// --frames N, --press F or FxK, --press-every K, --alternate-spans B) it runs on virtual time,
// as the recorder does, and reports one trace line per frame, which equal the recorder's for
// the same script.
#include "backends/web/page_imports.h"
#include "demo/demo.h"
#include "demo/script.h"
#include "os/os.h"
#include "render/render.h"
#include "window/core.h"
#include "window/window.h"

#include <emscripten.h>
#include <new>
#include <string>
#include <vector>

namespace {

// A failure the page cannot carry on from (memory that cannot grow, an abort, an exception no
// one caught) ends its run as a refused script does: the reason in window.explosionsError and
// on the console, window.explosionsDone set, and one sentence for the visitor in the page's
// status line (the page's own explosionsFail). The first reason stays: an abort that follows
// it repeats nothing new.
EM_JS(void, explosions_page_catch_failures, (), {
  // Plain functions and typeof: the C preprocessor splits JavaScript's arrows and ===.
  function stop(what, sentence) {
    if (typeof window.explosionsError != 'string') {
      var text = 'explosions: ' + String(what);
      window.explosionsError = text;
      console.error(text);
      if (typeof window.explosionsFail == 'function') window.explosionsFail(sentence);
    }
    window.explosionsDone = true;
  }
  var stopped = 'The demo stopped on an error in its program; reloading the page starts it afresh.';
  window.explosionsStop = stop;
  Module['onAbort'] = function(what) {
    stop(typeof what == 'undefined' ? 'the program stopped' : what, stopped);
  };
  window.addEventListener(
      'error', function(event) { stop(event.message, stopped); });
  window.addEventListener(
      'unhandledrejection', function(event) { stop(event.reason, stopped); });
});

EM_JS(void, explosions_page_out_of_memory, (), {
  window.explosionsStop(
      'out of memory',
      'The demo ran out of memory and stopped; reloading the page starts it afresh.');
});

// Memory that cannot grow: the one reason every program of the demo gives, then the end.
void OnPageOutOfMemory() {
  emscripten_cancel_main_loop();
  explosions_page_out_of_memory();
  emscripten_force_exit(1);
}

struct PageState {
  bool scripted;       // a press script runs on virtual time
  bool alternateSpans; // scripted: odd frames use the per-pixel loop, even frames the kernels
  PressScript script;  // scripted: presses by frame, and the frame that drains the close
  int64_t frame;       // frames run so far
  uint64_t hash;       // scripted: hash of the frame presented last
  int64_t spanNs[2];   // wall time of the frames with vectors [0] and without [1], less hashing
  int64_t hashNs; // scripted: wall time of the current frame's hash, which the trace alone needs
  int startStep;  // the next start-up step to run
  std::vector<std::string> arguments; // the program's arguments, kept for the start-up's steps
  std::vector<char*> argv;            // pointers into them, as main's argv
};
PageState Page{};

// The trace's hash is the test mode's own work, not the frame's: its time is kept apart, so
// that the frame's figure is what a visitor's frame costs (the recorder, too, hashes only for
// its trace).
void OnPresent(const uint32_t* pixels, int width, int height) {
  const int64_t start = ReadWallNanoseconds();
  Page.hash = HashFrame(pixels, width, height);
  Page.hashNs += ReadWallNanoseconds() - start;
}

// The page's arguments, read and checked as the recorder reads its own (the page takes only
// its rows of the table), then the press script built by the same rules: "" or the refusal,
// in the recorder's words.
std::string ReadScript(int argc, char** argv) {
  static GivenOptions given;
  std::string error = ReadSessionOptions(argc, argv, TakenByPage, &given);
  if (error.empty()) error = BuildPressScript(given, &Page.script);
  Page.alternateSpans = given.number[OptAlternateSpans] != 0;
  return error;
}

// The page runs a script when its query string names an option of the table (the page hands
// every parameter over as "--name value"); it is then read whole, and anything it does not take
// is refused. A query string that names none, such as a link that carries a tracking
// parameter, leaves the demo as a visitor expects it: live, on the real clock.
bool NamesAnOption(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2)
    if (FindOption(argv[i]) != NoOption) return true;
  return false;
}

// One animation frame: one frame of the demo, then, on a script, its trace line and the
// presses of the next frame. The loop ends after the frame that drained the close request.
void AnimationFrame() {
  const bool scalar = Page.alternateSpans && Page.frame % 2 == 0;
  if (Page.alternateSpans) UsePerPixelSpans(scalar ? 1 : 0);
  Page.hashNs = 0;
  const int64_t start = ReadWallNanoseconds();
  RunFrame();
  Page.spanNs[scalar ? 1 : 0] += ReadWallNanoseconds() - start - Page.hashNs;
  ++Page.frame;
  if (Page.scripted) {
    explosions_page_trace(TraceLine(Page.frame, WindowTitle(), Page.hash).c_str());
    QueueScriptedEvents(Page.script, Page.frame + 1, QueueWindowEvent);
  }
  if (Demo.QuitRequested != 0) {
    emscripten_cancel_main_loop();
    explosions_page_finished("");
  }
}

// After the start-up: the first frame's presses queued, then one frame per animation frame.
void BeginFrames() {
  // The wait for the animation frame lies between frames: the meter times start to start.
  Demo.StartToStart = 1;
  if (Page.scripted) QueueScriptedEvents(Page.script, 1, QueueWindowEvent);
  // Frame rate 0: one frame per animation frame; the browser calls back.
  emscripten_set_main_loop(AnimationFrame, 0, 0);
  explosions_page_watch_visibility();
}

// The start-up, one step per task (the sprite set's images are decoded one a task), so that
// the page stays responsive while it starts: no task holds the browser for long, even on a
// slow phone. The steps and their order are StartUp's, so the frames are the same.
void StartUpTask(void*) {
  RunStartUpStep(Page.startStep, static_cast<int>(Page.arguments.size()), Page.argv.data());
  if (++Page.startStep < StartUpStepCount())
    emscripten_async_call(StartUpTask, nullptr, 0);
  else
    BeginFrames();
}

} // namespace

// What the page's tests and measurements read.
extern "C" EMSCRIPTEN_KEEPALIVE double explosions_frames() {
  return static_cast<double>(Page.frame);
}
extern "C" EMSCRIPTEN_KEEPALIVE int explosions_count() {
  return Demo.ExplosionCount;
}
extern "C" EMSCRIPTEN_KEEPALIVE double explosions_memory_bytes() {
  return static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
}
// Wall time of the frames drawn with the vector kernels (0) or the per-pixel loop (1), without
// the trace's hashing.
extern "C" EMSCRIPTEN_KEEPALIVE double explosions_span_ms(int scalar) {
  return static_cast<double>(Page.spanNs[scalar != 0 ? 1 : 0]) / 1e6;
}

int main(int argc, char** argv) {
  explosions_page_catch_failures();
  std::set_new_handler(OnPageOutOfMemory);
  Page = PageState{};
  Page.scripted = NamesAnOption(argc, argv);
  if (Page.scripted) {
    const std::string error = ReadScript(argc, argv);
    if (!error.empty()) {
      explosions_page_finished(error.c_str());
      return 0;
    }
    UseVirtualClock(static_cast<uint32_t>(ScriptStartMs), 0);
    SetVirtualFrameTicks(ScriptFrameMs * 1000);
    SetPresentHook(OnPresent);
  }
  Page.arguments.assign(argv, argv + argc);
  for (std::string& argument : Page.arguments)
    Page.argv.push_back(argument.data());
  Page.argv.push_back(nullptr);
  // main returns, and the start-up's steps follow in tasks of their own, apart from the task
  // that made the program ready (the browser's own work on it is long enough).
  emscripten_async_call(StartUpTask, nullptr, 0);
  return 0;
}
