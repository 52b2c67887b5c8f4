// The recorder's work in every frame: the pictures it writes when the headless window presents
// one, and after the frame's event drain its trace line, particle lists and the next events.
#include "demo/demo.h"
#include "files/output.h"
#include "os/os.h"
#include "particles/particles.h"
#include "recorder/animation.h"
#include "recorder/recorder.h"
#include "window/core.h"
#include "window/window.h"

#include <cstdio>

RecorderState Recorder{};

namespace {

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

// Ends the animation after its last frame, which is shown as long as the one before it lasted
// (a one-frame range: --frame-ms), and finishes its file: "" or what failed.
std::string FinishWebp(int64_t atMs) {
  const WebpRequest& w = Recorder.webp;
  const int64_t lastLasted =
      w.previousMs >= 0 ? atMs - w.previousMs : Recorder.frameMs * w.slowdown;
  std::string error = FinishWebpAnimation(atMs + lastLasted, nullptr);
  if (error.empty()) FinishOutput(w.output, &error);
  return error;
}

// Starts the animation and its file, which takes the encoded frames as the run goes.
std::string StartWebp(int width, int height) {
  const WebpRequest& w = Recorder.webp;
  std::string error = StartWebpAnimation(width, height, w.quality);
  if (error.empty() && BeginOutput(w.output, &error) != nullptr) {
    const int output = w.output;
    StreamWebpAnimation(WebpSink{[output](const uint8_t* data, size_t size) {
                                   std::string line;
                                   WriteOutput(output, data, size, &line);
                                   return line;
                                 },
                                 [output](uint64_t offset, const uint8_t* data, size_t size) {
                                   std::string line;
                                   RewriteOutput(output, offset, data, size, &line);
                                   return line;
                                 }});
  }
  return error;
}

// Adds a frame in --webp's range at the time it was shown, on the program's own clock (virtual
// or real), and finishes the file after the range's last frame. A failed animation is dropped
// on its own: the run goes on, and the trace and the other files are still written.
void RecordWebpFrame(const uint32_t* pixels, int width, int height) {
  WebpRequest& w = Recorder.webp;
  if (w.output == 0 || Recorder.frame < w.first || Recorder.frame > w.last) return;
  std::string error;
  if (Recorder.frame == w.first) {
    w.startTick = SystemTickMs();
    w.previousMs = -1;
    error = StartWebp(width, height);
  }
  // The tick wraps at 2^32 ms; the difference in 32 bits does not.
  const int64_t atMs = static_cast<int64_t>(SystemTickMs() - w.startTick) * w.slowdown;
  if (Recorder.frame != w.first) w.previousMs = w.newestMs;
  w.newestMs = atMs;
  if (error.empty()) error = AddWebpFrame(pixels, width, height, atMs);
  if (error.empty() && Recorder.frame == w.last) error = FinishWebp(atMs);
  if (!error.empty()) {
    StopWebpAnimation();
    AbandonOutput(w.output);
    // A failed write comes as the output's own error line; the encoder's reasons do not.
    const std::string prefix = std::string(SessionOptions[OptWebp].name) + ": ";
    if (Recorder.webpFailure.empty())
      Recorder.webpFailure = error.rfind(prefix, 0) == 0 ? error : OutputError(w.output, error);
    w.output = 0;
  }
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

void WriteTraceLine(int64_t frame) {
  const std::string line = TraceLine(frame, WindowTitle(), Recorder.hash);
  std::string error;
  if (!WriteOutput(Recorder.trace, line.data(), line.size(), &error)) Fail(error);
}

void WriteParticles(int output) {
  WriteWhole(output, [&] {
    std::string error;
    for (const ParticleNode* n = ParticleList.first; n != nullptr; n = n->next) {
      const std::string line = ParticleJson(n->particle);
      if (!WriteOutput(output, line.data(), line.size(), &error)) return error;
    }
    return error;
  });
}

} // namespace

void Fail(const std::string& what) {
  if (Recorder.failure.empty()) Recorder.failure = what;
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

// After frame F's drain: its trace line and particle lists, then the events of frame F + 1.
// A failed write ends the run after this frame: the frames after it would be lost anyway.
void AfterFrame() {
  const int64_t frame = Recorder.frame;
  if (Recorder.trace != 0 && Recorder.failure.empty()) WriteTraceLine(frame);
  for (const OutputRequest& r : Recorder.particles)
    if (r.frame == frame && Recorder.failure.empty()) WriteParticles(r.output);
  if (Recorder.failure.empty())
    QueueScriptedEvents(Recorder.script, frame + 1, QueueWindowEvent);
  else
    QueueWindowEvent(EventClose);
  if (Recorder.stats) MeasureFrame();
}
