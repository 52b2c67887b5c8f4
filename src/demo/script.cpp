// Scripted sessions: the press script's rules, the events of each frame and the trace line,
// shared by the recorder and the browser page so that both run the same script and write the
// same lines.
#include "demo/script.h"

#include "demo/demo.h"
#include "particles/particles.h"
#include "window/window.h"

#include <cstdio>
#include <limits>

namespace {

// The most presses a run may hold: the explosion counter is a signed 32-bit number.
constexpr int64_t MostPresses = 2'147'483'647;

// Control characters are left out; quotes and backslashes are escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

} // namespace

bool ParseDecimal(const std::string& text, int64_t least, int64_t most, int64_t* value) {
  size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) at = 1;
  if (at == text.size()) return false;
  // Accumulated as a negative number, whose range is the wider one.
  int64_t sum = 0;
  constexpr int64_t Lowest = std::numeric_limits<int64_t>::min();
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    if (sum < (Lowest + digit) / 10) return false;
    sum = sum * 10 - digit;
  }
  if (!negative && sum == Lowest) return false;
  const int64_t result = negative ? sum : -sum;
  if (result < least || result > most) return false;
  *value = result;
  return true;
}

std::string RangeText(int64_t least, int64_t most) {
  return "a decimal whole number from " + std::to_string(least) + " to " + std::to_string(most);
}

std::string AddScriptedPress(PressScript* script, const std::string& text, int64_t frames,
                             int64_t* total) {
  const size_t x = text.find('x');
  int64_t frame = 0;
  int64_t count = 1;
  if (!ParseDecimal(text.substr(0, x), 1, frames, &frame))
    return "'" + text + "': F must be " + RangeText(1, frames) + " (F or FxK)";
  if (x != std::string::npos && !ParseDecimal(text.substr(x + 1), 1, MostPressesAtOnce, &count))
    return "'" + text + "': K must be " + RangeText(1, MostPressesAtOnce) + " (F or FxK)";
  if (count > MostPresses - *total)
    return "the presses add up to more than " + std::to_string(MostPresses);
  int64_t scripted = 0;
  for (const auto& [at, presses] : script->presses)
    scripted += presses;
  if (count > MostScriptedPresses - scripted)
    return "the F[xK] presses add up to more than " + std::to_string(MostScriptedPresses) +
           " in one run";
  *total += count;
  script->presses[frame] += count;
  return "";
}

std::string BuildPressScript(const GivenOptions& given, PressScript* script) {
  *script = PressScript{};
  script->frames = given.number[OptFrames];
  script->pressEvery = given.number[OptPressEvery];
  int64_t total = script->pressEvery > 0 ? script->frames / script->pressEvery : 0;
  for (const std::string& p : given.texts[OptPress]) {
    const std::string error = AddScriptedPress(script, p, script->frames, &total);
    if (!error.empty()) return std::string(SessionOptions[OptPress].name) + ": " + error;
  }
  return "";
}

int64_t ScriptedPresses(const PressScript& script, int64_t frame) {
  const auto at = script.presses.find(frame);
  int64_t presses = at != script.presses.end() ? at->second : 0;
  if (script.pressEvery > 0 && frame % script.pressEvery == 0) ++presses;
  return presses;
}

void QueueScriptedEvents(const PressScript& script, int64_t frame, void (*queue)(int code)) {
  // The run ends with the last frame's drain: a press queued after it would never be handled.
  if (frame > script.frames) return;
  for (int64_t i = ScriptedPresses(script, frame); i > 0; --i)
    queue(EventButton);
  if (frame == script.frames) queue(EventClose);
}

std::string TraceLine(int64_t frame, const std::string& title, uint64_t hash) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "{\"frame\":" + std::to_string(frame) +
         ",\"explosionCount\":" + std::to_string(Demo.ExplosionCount) +
         ",\"nodes\":" + std::to_string(CountParticleNodes()) + ",\"title\":" + JsonString(title) +
         ",\"hash\":\"" + hex + "\"}\n";
}
