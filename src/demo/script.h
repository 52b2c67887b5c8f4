// Scripted sessions, as the recorder and the browser page's test mode both run them: one table
// of options with one reader and one checker (each program takes its own rows), the press
// script (a frame and a count of presses handled in that frame's drain) with its number rule,
// the events each frame queues, and the per-frame trace line both write, so that two builds
// can be compared line for line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- Limits and defaults of a session ----
constexpr int64_t MostFrames = 100'000'000;
constexpr int64_t DefaultFrames = 60;
constexpr int64_t ScriptFrameMs = 16;         // virtual milliseconds per frame, by default
constexpr int64_t ScriptStartMs = 10'000'000; // both millisecond clocks at the start, by default
// What a run can finish: the --press row of the option table (script_options.cpp) gives the
// measured cost of one press, from which these two caps follow.
constexpr int64_t MostPressesAtOnce = 10'000;   // K of one FxK
constexpr int64_t MostScriptedPresses = 10'000; // every FxK of a run together

// ---- Options (script_options.cpp): one table, one reader, one checker ----
// Reads argv[1..argc-1] as options of `program` (TakenByRecorder or TakenByPage) into *given:
// "" or the one line that refuses them (no program name). --help and --version, where taken,
// win over every other fault; then the first argument that is not a well-formed option of the
// program; then the table's rules (repeats, needs, exclusions, number ranges).
struct GivenOptions;
std::string ReadSessionOptions(int argc, const char* const* argv, int program, GivenOptions* given);
int FindOption(const std::string& name); // "--frames" in any program's rows, or NoOption

// ---- Press script (script.cpp) ----
struct PressScript {
  int64_t frames;                     // frames to run; the close is drained in the last
  std::map<int64_t, int64_t> presses; // frame -> presses handled in its drain
  int64_t pressEvery;                 // one more press in frames K, 2K, ...; 0 for none
};
// A decimal integer: an optional '-' and digits, nothing else (no '+', no spaces, no other
// base; leading zeros are still decimal). False when it is not one or lies outside
// [least, most]; *value is then unchanged.
bool ParseDecimal(const std::string& text, int64_t least, int64_t most, int64_t* value);
std::string RangeText(int64_t least, int64_t most); // "a decimal whole number from A to B"
// "F" or "FxK" with F from 1 to frames and K up to MostPressesAtOnce, added to the script;
// *total counts the presses so far and may not pass 2^31 - 1, and the FxK presses together
// may not pass MostScriptedPresses. "" or what is wrong with it.
std::string AddScriptedPress(PressScript* script, const std::string& text, int64_t frames,
                             int64_t* total);
// The whole script from options read by ReadSessionOptions: --frames, one press after frames
// K, 2K, ... (--press-every) and every "F" or "FxK" of --press in order. "" or the refusal, in
// the words of the option at fault ("--press: ...").
std::string BuildPressScript(const GivenOptions& given, PressScript* script);
int64_t ScriptedPresses(const PressScript& script, int64_t frame); // presses in that drain
// Hands queue (the window core's QueueWindowEvent) frame's presses, then the close request
// in the script's last frame; nothing after it.
void QueueScriptedEvents(const PressScript& script, int64_t frame, void (*queue)(int code));
// One trace line, newline included: frame, explosion count, particle nodes, title, hash.
std::string TraceLine(int64_t frame, const std::string& title, uint64_t hash);

// ---- The option table ----
// Options by number, in the order --help lists them.
enum SessionOption : int {
  OptFrames,
  OptFrameMs,
  OptStartMs,
  OptPress,
  OptPressEvery,
  OptRealTime,
  OptStats,
  OptPng,
  OptPngEvery,
  OptWebp,
  OptWebpSlowdown,
  OptWebpQuality,
  OptParticles,
  OptTrace,
  OptVersion,
  OptHelp,
  OptAlternateSpans,
  OptionCount
};
constexpr int NoOption = -1;
constexpr int64_t NoDefault = INT64_MIN; // a number with no default: the option is then off
// The programs that read the table, as bits of OptionRecord::takers.
enum : int { TakenByRecorder = 1, TakenByPage = 2 };

// One option. Numbers are read as decimal text within [least, most]; any other value is text.
struct OptionRecord {
  const char* name;    // "--frames"
  const char* value;   // its value's name ("N", "F:PATH"), or "" for a flag
  bool number;         // the value is a number within least..most
  int64_t least, most; // a number's range
  int64_t fallback;    // a number's default, or NoDefault
  bool repeatable;     // may be given more than once
  int needs;           // an option that must be given with this one, or NoOption
  int notWith;         // an option that may not be given with this one, or NoOption
  int takers;          // TakenByRecorder, TakenByPage or both
  const char* help;    // what it does, in sentences; `...` marks literal text
};
extern const OptionRecord SessionOptions[OptionCount];

// The options as given: values in order, how often each appeared, numbers read.
struct GivenOptions {
  std::vector<std::string> texts[OptionCount]; // every value given, in order
  int count[OptionCount];                      // times given, flags included
  int64_t number[OptionCount];                 // a number's value, its default, or 0
};
