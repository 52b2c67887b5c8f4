// Scripted sessions: the press script that the recorder and the browser page's test mode take
// (a frame and a count of presses handled in that frame's drain), its number rule, and the
// per-frame trace line both write, so that two builds can be compared line for line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PressScript {
  std::map<int64_t, int64_t> presses; // frame -> presses handled in its drain
  int64_t pressEvery;                 // one more press in frames K, 2K, ...; 0 for none
};

// A decimal integer: an optional '-' and digits, nothing else (no '+', no spaces, no other
// base; leading zeros are still decimal). False when it is not one or lies outside
// [least, most]; *value is then unchanged.
bool ParseDecimal(const std::string& text, int64_t least, int64_t most, int64_t* value);
std::string RangeText(int64_t least, int64_t most); // "a decimal whole number from A to B"
// What a run can finish: one press's explosion holds up to about 5 KiB and takes about 60 us of
// the frames just after it, 2.6 ms of processor time over its life (some 300 frames), so 10000
// presses in a run peak near 57 MiB, slow the frames after them to about 0.6 s, and a 400-frame
// run with them takes about 25 s of processor time.
constexpr int64_t MostPressesAtOnce = 10'000;   // K of one FxK
constexpr int64_t MostScriptedPresses = 10'000; // every FxK of a run together
// "F" or "FxK" with F from 1 to frames and K up to MostPressesAtOnce, added to the script;
// *total counts the presses so far and may not pass 2^31 - 1, and the FxK presses together
// may not pass MostScriptedPresses. "" or what is wrong with it.
std::string AddScriptedPress(PressScript* script, const std::string& text, int64_t frames,
                             int64_t* total);
// The whole script, as the recorder and the page both read it: one press after frames K, 2K,
// ... (pressEvery, 0 for none) and every "F" or "FxK" in order. "" or the refusal, in the
// words of the option at fault ("--press: ...").
std::string BuildPressScript(int64_t frames, int64_t pressEvery,
                             const std::vector<std::string>& presses, PressScript* script);
int64_t ScriptedPresses(const PressScript& script, int64_t frame); // presses in that drain
// One trace line, newline included: frame, explosion count, particle nodes, title, hash.
std::string TraceLine(int64_t frame, const std::string& title, uint64_t hash);
