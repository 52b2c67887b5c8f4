// The recorder: the demo's start-up, frame loop and shutdown on the headless window, driven by
// a script of button presses, writing what the window would show (PNG frames, an animated
// WebP, particle lists, a trace) and, on request, how long the frames took.
#pragma once

#include "demo/script.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Options (options.cpp): the session's table (demo/script.h) read as the recorder's ----
// Reads the arguments, answers --help and --version and refuses bad ones, printing what it
// says: the exit code when the program ends here, or -1 when it records.
int ReadRecorderOptions(int argc, const char* const* argv, GivenOptions* given);

// ---- Help (help.cpp): the option table and the exit codes as text ----
std::string RecorderHelp();     // --help: usage, every option with its value and range, exits
std::string RecorderUsage();    // the usage line and where to find more, for a run without options
std::string RecorderMarkdown(); // the README's options table, number rules and exit codes
std::string RecorderManual();   // the manual page's OPTIONS and EXIT STATUS sections

// ---- The run (run.cpp) ----
// Turns the options into the run's requests and checks every output: "" or the refusal.
std::string PrepareRecording(const GivenOptions& given);
void RecordFrames(int argc, char** argv); // start-up, every frame, shutdown
int FinishRecording();                    // closes the trace, prints stats and errors: exit code

// ---- Frames (frames.cpp): the writers called for every frame ----
void OnPresent(const uint32_t* pixels, int width, int height); // PNGs, WebP, the frame's hash
void AfterFrame();                  // trace line, particle lists, next events, stats
void Fail(const std::string& what); // keeps the first failure: the run ends after this frame

// ---- Stats (stats.cpp): frame times in a fixed histogram ----
void StartStats();          // empties the histogram and starts the first frame's clock
void MeasureFrame();        // ends a frame: its time goes into the histogram
void PrintStats(int nodes); // frames, wall time, fps, percentiles, memory, nodes on stderr

// ---- PNG (png_write.cpp) ----
// Writes a frame (red in the low byte) as an RGB PNG to a started output: "" or the reason.
std::string WritePng(int output, const uint32_t* pixels, int width, int height);

// One exit code of the program and what it means; `...` marks literal text.
struct ExitRecord {
  const char* status;
  const char* meaning;
};
extern const ExitRecord RecorderExits[];
extern const int RecorderExitCount;

constexpr int RunFailed = 1;    // a write failed while running, or standard output/error did
constexpr int BadArguments = 2; // refused before the first frame; nothing was written

// ---- The run's state ----
// --png-every checks every file it will write before the first frame; past this many files
// that check alone would take long, and so many pictures are better made in several runs.
constexpr int64_t MostNumberedFiles = 10'000;
// A WebP of this many frames is about a minute at the demo's speed and a few hundred MiB.
constexpr int64_t MostWebpFrames = 3'600;

// --webp: frames first..last as one animation, each shown slowdown times as long as it lasted.
struct WebpRequest {
  int64_t first, last; // 1 <= first <= last <= frames; 0 for no animation
  int64_t slowdown;    // 1 or more
  int quality;         // 0..100 for a lossy animation, WebpLossless (-1) for an exact one
  int output;          // its output number (files/output.h)
  uint32_t startTick;  // the tick when the first frame was shown
  int64_t previousMs;  // time of the frame shown before the newest, -1 before the second
  int64_t newestMs;    // time of the newest frame in the animation
};

struct OutputRequest {
  int64_t frame; // 1..frames
  int output;    // its output number (files/output.h)
};

struct RecorderState {
  int64_t frames;                       // frames to run; the close is drained in the last
  int64_t frameMs;                      // virtual milliseconds per frame
  int64_t startMs;                      // both millisecond clocks at the start, mod 2^32
  bool realTime;                        // frames on the real clock instead of virtual time
  PressScript script;                   // presses by frame
  std::vector<OutputRequest> pngs;      // frames to write as PNG
  std::vector<OutputRequest> particles; // particle lists to write as JSON Lines
  int trace;                            // output of one JSON object per frame, or 0
  int64_t frame;                        // frames presented so far
  uint64_t hash;                        // hash of the frame presented last
  std::string failure;                  // the first write that failed, or ""
  std::string webpFailure;              // why the WebP was dropped, or "": the run goes on
  WebpRequest webp;                     // the animated WebP, if asked for
  bool stats;                           // --stats: measure, and print at the end
  int nodes;                            // particle nodes after the last frame
};
extern RecorderState Recorder;
