// A recording from start to end: the options turned into the run's requests (every output
// checked before the first frame), the demo's frames on the headless window, and the end.
#include "demo/demo.h"
#include "files/output.h"
#include "os/os.h"
#include "particles/particles.h"
#include "recorder/animation.h"
#include "recorder/recorder.h"
#include "render/render.h"
#include "window/core.h"

#include <cstdio>

namespace {

// "F:PATH" with F a frame from 1 to frames, or "last" when allowLast: the frame, or 0.
int64_t ParseOutputFrame(const std::string& text, int64_t frames, bool allowLast,
                         std::string* path) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return 0;
  *path = text.substr(colon + 1);
  const std::string frameText = text.substr(0, colon);
  if (allowLast && frameText == "last") return frames;
  int64_t frame = 0;
  return ParseDecimal(frameText, 1, frames, &frame) ? frame : 0;
}

// Every "F:PATH" of --png (allowLast) or --particles as an output request: "" or the refusal.
std::string AddFrameOutputs(const GivenOptions& given, int option, bool allowLast,
                            std::vector<OutputRequest>* requests) {
  const char* name = SessionOptions[option].name;
  for (const std::string& text : given.texts[option]) {
    std::string path;
    const int64_t frame = ParseOutputFrame(text, Recorder.frames, allowLast, &path);
    if (frame == 0)
      return std::string(name) + ": '" + text + "' is not F:PATH with F " +
             RangeText(1, Recorder.frames) + (allowLast ? " or last" : "");
    std::string error;
    const int output = AddOutput(name, path, option == OptParticles, &error);
    if (output == 0) return error;
    requests->push_back({frame, output});
  }
  return "";
}

// "K:PATTERN": a PNG file for frames K, 2K, ... up to frames, each named by the pattern and
// checked as every output path is. "" or what is wrong.
std::string AddPngEvery(const std::string& text, int64_t frames) {
  const size_t colon = text.find(':');
  int64_t every = 0;
  if (colon == std::string::npos || !ParseDecimal(text.substr(0, colon), 1, frames, &every))
    return "--png-every: '" + text + "' is not K:PATTERN with K " + RangeText(1, frames);
  const std::string pattern = text.substr(colon + 1);
  const std::string patternError = CheckFramePattern(pattern);
  if (!patternError.empty()) return "--png-every: " + patternError;
  if (frames / every > MostNumberedFiles)
    return "--png-every: '" + text + "' would write " + std::to_string(frames / every) +
           " files; at most " + std::to_string(MostNumberedFiles) + " in one run";
  for (int64_t frame = every; frame <= frames; frame += every) {
    std::string error;
    const int output = AddOutput("--png-every", FrameFileName(pattern, frame), false, &error);
    if (output == 0) return error;
    Recorder.pngs.push_back({frame, output});
  }
  return "";
}

// "F1-F2:PATH" with 1 <= F1 <= F2 <= frames, at most MostWebpFrames of them. "" or what is
// wrong.
std::string AddWebp(const std::string& text, int64_t frames, const GivenOptions& given) {
  const size_t colon = text.find(':');
  const size_t dash = text.find('-');
  WebpRequest& w = Recorder.webp;
  if (colon == std::string::npos || dash == std::string::npos || dash > colon ||
      !ParseDecimal(text.substr(0, dash), 1, frames, &w.first) ||
      !ParseDecimal(text.substr(dash + 1, colon - dash - 1), w.first, frames, &w.last))
    return "--webp: '" + text + "' is not F1-F2:PATH with F1 from 1 to F2 and F2 up to " +
           "--frames (" + std::to_string(frames) + ")";
  if (w.last - w.first + 1 > MostWebpFrames)
    return "--webp: '" + text + "' holds " + std::to_string(w.last - w.first + 1) +
           " frames; at most " + std::to_string(MostWebpFrames) + " in one animation";
  w.slowdown = given.number[OptWebpSlowdown];
  w.quality = given.count[OptWebpQuality] > 0 ? static_cast<int>(given.number[OptWebpQuality])
                                              : WebpLossless;
  // On virtual time every frame's showing time is known now: the file format's limits are
  // checked before the first frame rather than found after the run.
  const int64_t frameShowsMs = Recorder.realTime ? 0 : Recorder.frameMs * w.slowdown;
  if (frameShowsMs > WebpLongestFrameMs)
    return "--webp: each frame would show for " + std::to_string(frameShowsMs) +
           " ms (--frame-ms times --webp-slowdown); a WebP frame shows for at most " +
           std::to_string(WebpLongestFrameMs) + " ms";
  const int64_t lastsMs = (w.last - w.first + 1) * frameShowsMs;
  if (lastsMs > WebpLongestMs)
    return "--webp: the animation would last " + std::to_string(lastsMs) +
           " ms; a WebP lasts at most " + std::to_string(WebpLongestMs) + " ms";
  std::string error;
  w.output = AddOutput("--webp", text.substr(colon + 1), false, &error);
  return error;
}

// The trace goes straight to its temporary, frame by frame, so a run of any length keeps no
// trace in memory.
std::string StartTrace(const std::string& path) {
  std::string error;
  Recorder.trace = AddOutput("--trace", path, true, &error);
  if (Recorder.trace != 0) BeginOutput(Recorder.trace, &error);
  return error;
}

} // namespace

std::string PrepareRecording(const GivenOptions& given) {
  Recorder = RecorderState{};
  Recorder.frames = given.number[OptFrames];
  Recorder.frameMs = given.number[OptFrameMs];
  Recorder.startMs = given.number[OptStartMs];
  Recorder.realTime = given.count[OptRealTime] > 0;
  Recorder.stats = given.count[OptStats] > 0;
  std::string error = BuildPressScript(given, &Recorder.script);
  if (error.empty()) error = AddFrameOutputs(given, OptPng, true, &Recorder.pngs);
  if (error.empty()) error = AddFrameOutputs(given, OptParticles, false, &Recorder.particles);
  if (error.empty() && given.count[OptPngEvery] > 0)
    error = AddPngEvery(given.texts[OptPngEvery].front(), Recorder.frames);
  if (error.empty() && given.count[OptWebp] > 0)
    error = AddWebp(given.texts[OptWebp].front(), Recorder.frames, given);
  if (error.empty() && given.count[OptTrace] > 0) error = StartTrace(given.texts[OptTrace].front());
  return error;
}

void RecordFrames(int argc, char** argv) {
  if (Recorder.realTime) {
    UseRealClock();
  } else {
    UseVirtualClock(static_cast<uint32_t>(Recorder.startMs), 0);
    SetVirtualFrameTicks(Recorder.frameMs * 1000);
  }
  SetPresentHook(OnPresent);
  SetFrameHook(AfterFrame);
  StartUp(argc, argv);
  QueueScriptedEvents(Recorder.script, 1, QueueWindowEvent);
  if (Recorder.stats) StartStats();
  RunFrameLoop();
  Recorder.nodes = CountParticleNodes();
  ShutDown();
  StopWebpAnimation();
  // An animation the run ended before finishing leaves no temporary behind.
  if (Recorder.webp.output != 0) AbandonOutput(Recorder.webp.output);
}

int FinishRecording() {
  if (Recorder.trace != 0) {
    std::string error;
    // A trace cut short by a failed write would replace a whole one with half of it.
    if (!Recorder.failure.empty())
      AbandonOutput(Recorder.trace);
    else if (!FinishOutput(Recorder.trace, &error))
      Fail(error);
  }
  if (Recorder.stats) PrintStats(Recorder.nodes);
  if (!Recorder.webpFailure.empty())
    std::fprintf(stderr, "explosions-record: %s\n", Recorder.webpFailure.c_str());
  if (!Recorder.failure.empty())
    std::fprintf(stderr, "explosions-record: %s\n", Recorder.failure.c_str());
  if (!Recorder.failure.empty() || !Recorder.webpFailure.empty()) return RunFailed;
  return StandardStreamsWritten() ? 0 : RunFailed;
}
