// explosions-record: the demo's start-up, frame loop and shutdown on a headless window and
// virtual time (or the real clock), driven by a script of button presses, writing what the
// window would show and, on request, how long the frames took.
#include "backends/headless/headless.h"
#include "demo/demo.h"
#include "demo/script.h"
#include "files/output.h"
#include "os/os.h"
#include "particles/particles.h"
#include "recorder/animation.h"
#include "render/render.h"
#include "window/window.h"

#include <CLI/CLI.hpp>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int BadArguments = 2; // refused before the first frame; nothing was written
constexpr int RunFailed = 1;    // a write failed while running, or standard output/error did

constexpr int64_t MostFrames = 100'000'000;
// --png-every checks every file it will write before the first frame; past this many files
// that check alone would take long, and so many pictures are better made in several runs.
constexpr int64_t MostNumberedFiles = 10'000;
// A WebP keeps every frame in memory until it is written: about a minute at the demo's speed.
constexpr int64_t MostWebpFrames = 3'600;
constexpr int64_t MostWebpSlowdown = 100;

// --webp: frames first..last as one animation, each shown slowdown times as long as it lasted.
struct WebpRequest {
  int64_t first, last; // 1 <= first <= last <= frames; 0 for no animation
  int64_t slowdown;    // 1 or more
  int output;          // its output number (shell/output.h)
  uint32_t startTick;  // the tick when the first frame was shown
  int64_t previousMs;  // time of the frame shown before the newest, -1 before the second
  int64_t newestMs;    // time of the newest frame in the animation
};

struct OutputRequest {
  int64_t frame; // 1..frames
  int output;    // its output number (shell/output.h)
};

struct RecorderState {
  int64_t frames;                       // frames to run; the close is drained in the last
  int64_t frameMs;                      // virtual milliseconds per frame
  int64_t startMs;                      // both millisecond clocks at the start, mod 2^32
  PressScript script;                   // presses by frame
  std::vector<OutputRequest> pngs;      // frames to write as PNG
  std::vector<OutputRequest> particles; // particle lists to write as JSON Lines
  int trace;                            // output of one JSON object per frame, or 0
  int64_t frame;                        // frames presented so far
  uint64_t hash;                        // hash of the frame presented last
  std::string failure;                  // the first write that failed, or ""
  WebpRequest webp;                     // the animated WebP, if asked for
};
RecorderState Recorder{};

// Frame times go into a fixed histogram, so that a run of any length measures itself in the
// same memory: 1-microsecond buckets below 100 ms, 1-millisecond buckets from 100 ms to 100 s,
// and one bucket above. A percentile is the lower edge of the bucket holding it, so it is exact
// to the microsecond below 100 ms and to the millisecond above; the maximum is exact.
constexpr int64_t FineBuckets = 100'000;  // 1 us each: [0, 100 ms)
constexpr int64_t CoarseFirstMs = 100;    // the first coarse bucket starts here
constexpr int64_t CoarseBuckets = 99'900; // 1 ms each: [100 ms, 100 s)
constexpr int64_t OverflowBucket = FineBuckets + CoarseBuckets;

struct StatsState {
  bool enabled;                  // --stats: measure, and print at the end
  std::vector<uint32_t> buckets; // frame counts, OverflowBucket + 1 of them
  int64_t samples;               // frames measured
  int64_t maxNs;                 // the longest frame
  int64_t loopStartNs;           // wall time when the first frame started
  int64_t frameStartNs;          // wall time when the frame now running started
};
StatsState Stats{};

int64_t BucketOf(int64_t ns) {
  if (ns < FineBuckets * 1000) return ns < 0 ? 0 : ns / 1000;
  const int64_t ms = ns / 1'000'000;
  return ms < CoarseFirstMs + CoarseBuckets ? FineBuckets + ms - CoarseFirstMs : OverflowBucket;
}

int64_t BucketStartNs(int64_t bucket) {
  if (bucket < FineBuckets) return bucket * 1000;
  if (bucket < OverflowBucket) return (bucket - FineBuckets + CoarseFirstMs) * 1'000'000;
  return Stats.maxNs;
}

// A frame runs from the start of one RunFrame to the start of the next, so it includes the
// frame cap's wait and the recorder's own work after the drain; the last ends with its hook.
void MeasureFrame() {
  const int64_t now = ReadWallNanoseconds();
  const int64_t ns = now - Stats.frameStartNs;
  Stats.frameStartNs = now;
  ++Stats.buckets[BucketOf(ns)];
  ++Stats.samples;
  if (ns > Stats.maxNs) Stats.maxNs = ns;
}

// The nearest-rank percentile: the smallest time with at least percent% of frames at or below.
int64_t PercentileNs(int percent) {
  if (Stats.samples == 0) return 0;
  const int64_t rank = std::max<int64_t>(1, (Stats.samples * percent + 99) / 100);
  int64_t seen = 0;
  for (int64_t b = 0; b <= OverflowBucket; ++b) {
    seen += Stats.buckets[b];
    if (seen >= rank) return BucketStartNs(b);
  }
  return Stats.maxNs;
}

void PrintStats(int nodes) {
  const int64_t wallNs = Stats.frameStartNs - Stats.loopStartNs;
  const double seconds = static_cast<double>(wallNs) / 1e9;
  const auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
  std::fprintf(stderr, "frames: %" PRId64 "\n", Stats.samples);
  std::fprintf(stderr, "wall time: %.3f s\n", seconds);
  std::fprintf(stderr, "fps: %.1f\n",
               seconds > 0 ? static_cast<double>(Stats.samples) / seconds : 0.0);
  for (const int percent : {50, 90, 99})
    std::fprintf(stderr, "frame time p%d: %.3f ms\n", percent, ms(PercentileNs(percent)));
  std::fprintf(stderr, "frame time max: %.3f ms\n", ms(Stats.maxNs));
  std::fprintf(stderr, "peak memory: %lld KiB\n", static_cast<long long>(ReadPeakMemoryKiB()));
  std::fprintf(stderr, "particle nodes: %d\n", nodes);
}

// libpng's errors and our own write errors end in one reason, kept here for the one line.
struct PngSink {
  int output;         // where the bytes go
  std::string reason; // why writing stopped, or ""
};

// png_error leaves by longjmp, past any destructor: no C++ object may live here when it does.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!WriteOutput(sink->output, data, size, &sink->reason)) png_error(png, "write failed");
}

void PngFlush(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  if (sink->reason.empty()) sink->reason = OutputError(sink->output, message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Writes the frame as an RGB PNG to a started output: "" or the reason it failed.
std::string WritePng(int output, const uint32_t* pixels, int width, int height) {
  PngSink sink{output, ""};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
  if (png == nullptr) return OutputError(output, "the PNG writer could not start");
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.reason.empty() ? OutputError(output, "the PNG writer failed") : sink.reason;
  }
  png_set_write_fn(png, &sink, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      row[3 * x] = static_cast<png_byte>(p);
      row[3 * x + 1] = static_cast<png_byte>(p >> 8);
      row[3 * x + 2] = static_cast<png_byte>(p >> 16);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

void Fail(const std::string& what) {
  if (Recorder.failure.empty()) Recorder.failure = what;
}

// Writes a whole file: begun, filled by write (which returns "" or its reason), finished.
template <typename Writer> void WriteWhole(int output, Writer write) {
  std::string error;
  if (BeginOutput(output, &error) == nullptr) return Fail(error);
  error = write();
  if (!error.empty()) {
    AbandonOutput(output);
    return Fail(error);
  }
  if (!FinishOutput(output, &error)) Fail(error);
}

// Adds a frame in --webp's range at the time it was shown, on the program's own clock (virtual
// or real), and writes the file after the range's last frame. That frame is shown as long as
// the one before it lasted (a one-frame range: --frame-ms).
void RecordWebpFrame(const uint32_t* pixels, int width, int height) {
  WebpRequest& w = Recorder.webp;
  if (w.output == 0 || Recorder.frame < w.first || Recorder.frame > w.last) return;
  std::string error;
  if (Recorder.frame == w.first) {
    w.startTick = SystemTickMs();
    w.previousMs = -1;
    error = StartWebpAnimation(width, height);
  }
  // The tick wraps at 2^32 ms; the difference in 32 bits does not.
  const int64_t atMs = static_cast<int64_t>(SystemTickMs() - w.startTick) * w.slowdown;
  if (Recorder.frame != w.first) w.previousMs = w.newestMs;
  w.newestMs = atMs;
  if (error.empty()) error = AddWebpFrame(pixels, width, height, atMs);
  if (error.empty() && Recorder.frame == w.last) {
    const int64_t lastLasted =
        w.previousMs >= 0 ? atMs - w.previousMs : Recorder.frameMs * w.slowdown;
    std::vector<uint8_t> file;
    error = FinishWebpAnimation(atMs + lastLasted, &file);
    if (error.empty())
      return WriteWhole(w.output, [&] {
        std::string writeError;
        WriteOutput(w.output, file.data(), file.size(), &writeError);
        return writeError;
      });
  }
  if (!error.empty()) {
    StopWebpAnimation();
    Fail(OutputError(w.output, error));
  }
}

void OnPresent(const uint32_t* pixels, int width, int height) {
  ++Recorder.frame;
  // Only the trace shows the hash; a long run without one should not pay for it every frame.
  if (Recorder.trace != 0) Recorder.hash = HashFrame(pixels, width, height);
  for (const OutputRequest& r : Recorder.pngs)
    if (r.frame == Recorder.frame && Recorder.failure.empty())
      WriteWhole(r.output, [&] { return WritePng(r.output, pixels, width, height); });
  if (Recorder.failure.empty()) RecordWebpFrame(pixels, width, height);
}

std::string ParticleJson(const Particle& p) {
  char line[1024];
  std::snprintf(line, sizeof line,
                "{\"sprite\":%d,\"blendSource\":%d,\"blendDestination\":%d,\"x\":%.9g,\"y\":%.9g,"
                "\"velocityX\":%.9g,\"velocityY\":%.9g,\"accelerationX\":%.9g,"
                "\"accelerationY\":%.9g,\"drag\":%.9g,\"bornAt\":%d,\"lifetime\":%d,"
                "\"windFactor\":%.9g,\"width\":%d,\"height\":%d,\"angle\":%d,\"opacity\":%d,"
                "\"fadeStep\":%d}\n",
                p.sprite, p.blendSource, p.blendDestination, double{p.x}, double{p.y},
                double{p.velocityX}, double{p.velocityY}, double{p.accelerationX},
                double{p.accelerationY}, double{p.drag}, p.bornAt, p.lifetime, double{p.windFactor},
                p.width, p.height, p.angle, p.opacity, p.fadeStep);
  return line;
}

void QueueEventsOfFrame(int64_t frame) {
  for (int64_t i = ScriptedPresses(Recorder.script, frame); i > 0; --i)
    QueueHeadlessEvent(EventButton);
  if (frame == Recorder.frames) QueueHeadlessEvent(EventClose);
}

// After frame F's drain: its trace line and particle lists, then the events of frame F + 1.
// A failed write ends the run after this frame: the frames after it would be lost anyway.
void AfterFrame() {
  const int64_t frame = Recorder.frame;
  if (Recorder.trace != 0 && Recorder.failure.empty()) {
    const std::string line = TraceLine(frame, HeadlessWindowTitle(), Recorder.hash);
    std::string error;
    if (!WriteOutput(Recorder.trace, line.data(), line.size(), &error)) Fail(error);
  }
  for (const OutputRequest& r : Recorder.particles) {
    if (r.frame != frame || !Recorder.failure.empty()) continue;
    WriteWhole(r.output, [&] {
      std::string error;
      for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next) {
        const std::string line = ParticleJson(n->particle);
        if (!WriteOutput(r.output, line.data(), line.size(), &error)) return error;
      }
      return error;
    });
  }
  if (Recorder.failure.empty())
    QueueEventsOfFrame(frame + 1);
  else
    QueueHeadlessEvent(EventClose);
  if (Stats.enabled) MeasureFrame();
}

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

// "K:PATTERN": a PNG file for frames K, 2K, ... up to frames, each named by the pattern and
// checked as every output path is. "" or what is wrong.
std::string ParsePngEvery(const std::string& text, int64_t frames) {
  const size_t colon = text.find(':');
  int64_t every = 0;
  if (colon == std::string::npos || !ParseDecimal(text.substr(0, colon), 1, frames, &every))
    return "'" + text + "' is not K:PATTERN with K " + RangeText(1, frames);
  const std::string pattern = text.substr(colon + 1);
  const std::string patternError = CheckFramePattern(pattern);
  if (!patternError.empty()) return patternError;
  if (frames / every > MostNumberedFiles)
    return "'" + text + "' would write " + std::to_string(frames / every) + " files; at most " +
           std::to_string(MostNumberedFiles) + " in one run";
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
std::string ParseWebp(const std::string& text, int64_t frames, int64_t slowdown) {
  const size_t colon = text.find(':');
  const size_t dash = text.find('-');
  WebpRequest& w = Recorder.webp;
  if (colon == std::string::npos || dash == std::string::npos || dash > colon ||
      !ParseDecimal(text.substr(0, dash), 1, frames, &w.first) ||
      !ParseDecimal(text.substr(dash + 1, colon - dash - 1), w.first, frames, &w.last))
    return "'" + text + "' is not F1-F2:PATH with F1 from 1 to F2 and F2 up to --frames (" +
           std::to_string(frames) + ")";
  if (w.last - w.first + 1 > MostWebpFrames)
    return "'" + text + "' holds " + std::to_string(w.last - w.first + 1) + " frames; at most " +
           std::to_string(MostWebpFrames) + " in one animation";
  w.slowdown = slowdown;
  std::string error;
  w.output = AddOutput("--webp", text.substr(colon + 1), false, &error);
  return error;
}

int BadArgument(const std::string& message) {
  std::fprintf(stderr, "explosions-record: %s\n", message.c_str());
  return BadArguments;
}

} // namespace

int main(int argc, char** argv) {
  InstallOutOfMemoryHandler("explosions-record", RemoveOutputTemporaries);
  InstallOutputSignalHandlers();
  CLI::App app{"Runs the explosions demo without a window, on virtual time (or the real clock), "
               "from a script of button presses, and writes what it would have shown.",
               "explosions-record"};
  bool realTime = false;
  // Numbers are taken as text and read by ParseDecimal, one rule for every option.
  std::string framesText = "60";
  std::string frameMsText = "16";
  std::string startMsText = "10000000";
  std::string pressEveryText;
  std::string tracePath;
  std::vector<std::string> presses;
  std::vector<std::string> pngs;
  std::vector<std::string> particles;
  std::string pngEvery;
  std::string webp;
  std::string webpSlowdownText = "1";
  app.add_option("--frames", framesText, "Frames to run; the close is handled in the last")
      ->capture_default_str();
  CLI::Option* frameMs =
      app.add_option("--frame-ms", frameMsText, "Virtual milliseconds every frame lasts")
          ->capture_default_str();
  CLI::Option* startMs = app.add_option("--start-ms", startMsText,
                                        "Both millisecond clocks at the start, taken modulo 2^32")
                             ->capture_default_str();
  app.add_option("--press", presses, "F or FxK: K presses (1) handled in frame F's drain");
  app.add_option("--press-every", pressEveryText,
                 "K: one more press in the drain of frames K, 2K, 3K, ...");
  app.add_flag("--real-time", realTime,
               "Frames on the real clock, waiting for the frame cap, instead of virtual time")
      ->excludes(frameMs)
      ->excludes(startMs);
  app.add_flag("--stats", Stats.enabled,
               "At the end, on stderr: frames, wall time, fps, frame-time percentiles, peak "
               "memory and particle nodes");
  app.add_option("--png", pngs, "F:PATH: frame F (or last) as a 600x580 RGB PNG");
  app.add_option("--png-every", pngEvery,
                 "K:PATTERN: frames K, 2K, ... as PNG files named by a printf pattern with one "
                 "%d (frame-%04d.png)");
  app.add_option("--webp", webp,
                 "F1-F2:PATH: frames F1 to F2 as a lossless animated WebP, at the speed they ran");
  app.add_option("--webp-slowdown", webpSlowdownText,
                 "S: show every frame of the WebP S times as long")
      ->capture_default_str();
  app.add_option("--particles", particles,
                 "F:PATH: the particle list after frame F, JSON Lines; PATH - for stdout");
  CLI::Option* trace =
      app.add_option("--trace", tracePath, "PATH: one JSON object per frame; - for stdout");
  app.set_version_flag("--version", "explosions-record " EXPLOSIONS_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    const int code = app.exit(e);
    return StandardStreamsWritten() ? code : RunFailed;
  } catch (const CLI::CallForVersion& e) {
    const int code = app.exit(e);
    return StandardStreamsWritten() ? code : RunFailed;
  } catch (const CLI::ParseError& e) {
    return BadArgument(e.what());
  }

  struct NumberOption {
    const char* name;
    const std::string& text;
    int64_t least;
    int64_t most;
    int64_t* value;
  };
  int64_t webpSlowdown = 1;
  // --start-ms is taken modulo 2^32, from any value a signed 64-bit number holds.
  const NumberOption numbers[] = {
      {"--frames", framesText, 1, MostFrames, &Recorder.frames},
      {"--frame-ms", frameMsText, 0, 1'000'000, &Recorder.frameMs},
      {"--start-ms", startMsText, 0, std::numeric_limits<int64_t>::max(), &Recorder.startMs},
      {"--press-every", pressEveryText, 1, MostFrames, &Recorder.script.pressEvery},
      {"--webp-slowdown", webpSlowdownText, 1, MostWebpSlowdown, &webpSlowdown},
  };
  for (const NumberOption& n : numbers) {
    if (n.value == &Recorder.script.pressEvery && pressEveryText.empty()) continue;
    if (!ParseDecimal(n.text, n.least, n.most, n.value))
      return BadArgument(std::string(n.name) + ": '" + n.text + "' is not " +
                         RangeText(n.least, n.most));
  }

  int64_t totalPresses =
      Recorder.script.pressEvery > 0 ? Recorder.frames / Recorder.script.pressEvery : 0;
  for (const std::string& p : presses) {
    const std::string error = AddScriptedPress(&Recorder.script, p, Recorder.frames, &totalPresses);
    if (!error.empty()) return BadArgument("--press: " + error);
  }
  struct OutputOption {
    const char* name;
    const std::vector<std::string>& texts;
    bool allowLast;
    bool allowStandardOutput;
    std::vector<OutputRequest>& requests;
  };
  const OutputOption outputs[] = {
      {"--png", pngs, true, false, Recorder.pngs},
      {"--particles", particles, false, true, Recorder.particles},
  };
  for (const OutputOption& o : outputs)
    for (const std::string& text : o.texts) {
      std::string path;
      const int64_t frame = ParseOutputFrame(text, Recorder.frames, o.allowLast, &path);
      if (frame == 0)
        return BadArgument(std::string(o.name) + ": '" + text + "' is not F:PATH with F " +
                           RangeText(1, Recorder.frames) + (o.allowLast ? " or last" : ""));
      std::string error;
      const int output = AddOutput(o.name, path, o.allowStandardOutput, &error);
      if (output == 0) return BadArgument(error);
      o.requests.push_back({frame, output});
    }
  if (!pngEvery.empty()) {
    const std::string error = ParsePngEvery(pngEvery, Recorder.frames);
    if (!error.empty())
      return BadArgument(error.rfind("--png-every", 0) == 0 ? error : "--png-every: " + error);
  }
  if (!webp.empty()) {
    const std::string error = ParseWebp(webp, Recorder.frames, webpSlowdown);
    if (!error.empty())
      return BadArgument(error.rfind("--webp", 0) == 0 ? error : "--webp: " + error);
  }
  if (trace->count() > 0) {
    std::string error;
    Recorder.trace = AddOutput("--trace", tracePath, true, &error);
    if (Recorder.trace == 0) return BadArgument(error);
    // The trace goes straight to its temporary, frame by frame, so a run of any length keeps
    // no trace in memory.
    if (BeginOutput(Recorder.trace, &error) == nullptr) return BadArgument(error);
  }

  if (realTime) {
    UseRealClock();
  } else {
    UseVirtualClock(static_cast<uint32_t>(Recorder.startMs), 0);
    SetVirtualFrameTicks(Recorder.frameMs * 1000);
  }
  if (Stats.enabled) Stats.buckets.assign(OverflowBucket + 1, 0);
  SetHeadlessPresentHook(OnPresent);
  SetFrameHook(AfterFrame);
  StartUp(argc, argv);
  QueueEventsOfFrame(1);
  Stats.loopStartNs = Stats.frameStartNs = ReadWallNanoseconds();
  RunFrameLoop();
  const int nodes = CountParticleNodes();
  ShutDown();
  StopWebpAnimation();

  if (Recorder.trace != 0) {
    std::string error;
    // A trace cut short by a failed write would replace a whole one with half of it.
    if (!Recorder.failure.empty())
      AbandonOutput(Recorder.trace);
    else if (!FinishOutput(Recorder.trace, &error))
      Fail(error);
  }
  if (Stats.enabled) PrintStats(nodes);
  if (!Recorder.failure.empty()) {
    std::fprintf(stderr, "explosions-record: %s\n", Recorder.failure.c_str());
    return RunFailed;
  }
  return StandardStreamsWritten() ? 0 : RunFailed;
}
