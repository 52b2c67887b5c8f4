// The golden trace: the recorder's per-frame picture hashes of one scripted session must match
// the committed trace line for line, so that any change to what a frame shows (the ground,
// an icon moved by one pixel, a particle's path, the time at which smoke fades) fails here.
// After a deliberate change, look at the frames and rewrite the file with
// `golden update-trace`; `golden check-trace` names the first frame that differs.
#include "golden_scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> CommittedTrace() {
  std::ifstream in(GoldenTracePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Lines(text.str());
}

// The number after "key": in a line of the trace, or -1.
long Field(const std::string& line, const std::string& key) {
  const size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size() + 3));
}

std::string Hash(const std::string& line) {
  const size_t at = line.find("\"hash\":");
  return at == std::string::npos ? "" : line.substr(at);
}

TEST(GoldenTraceTest, SessionMatchesTheCommittedTrace) {
  const std::vector<std::string> committed = CommittedTrace();
  ASSERT_FALSE(committed.empty()) << "no trace at " << GoldenTracePath();
  std::string fresh;
  ASSERT_TRUE(RecordGoldenTrace(RECORDER, fresh)) << fresh;
  const std::vector<std::string> lines = Lines(fresh);
  ASSERT_EQ(lines.size(), committed.size()) << "run `golden check-trace`";
  for (size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], committed[i]) << "the first frame that differs; run `golden check-trace`";
}

// The committed session shows what it is meant to pin: one line per frame in order, presses
// in several frames with two in one drain, and a quiet end once every glow has vanished and
// all smoke has faded (the picture stops changing).
TEST(GoldenTraceTest, CommittedTraceCoversPressesAndTheFadeOut) {
  const std::vector<std::string> t = CommittedTrace();
  ASSERT_GE(t.size(), 300u);
  int framesWithPresses = 0;
  bool twoInOneDrain = false;
  size_t lastPress = 0;  // frame of the last press
  size_t lastChange = 0; // last frame whose picture differs from the frame before
  long count = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    ASSERT_EQ(Field(t[i], "frame"), static_cast<long>(i + 1)) << t[i];
    ASSERT_EQ(Hash(t[i]).size(), std::string("\"hash\":\"0123456789abcdef\"}").size()) << t[i];
    const long now = Field(t[i], "explosionCount");
    ASSERT_GE(now, count) << t[i];
    if (now > count) {
      ++framesWithPresses;
      lastPress = i + 1;
    }
    twoInOneDrain = twoInOneDrain || now >= count + 2;
    count = now;
    if (i > 0 && Hash(t[i]) != Hash(t[i - 1])) lastChange = i + 1;
  }
  EXPECT_GE(framesWithPresses, 3);
  EXPECT_TRUE(twoInOneDrain);
  // Smoke lives at least half a second and then fades over 30 frames, so the picture keeps
  // changing well after the last press, and then stays for the rest of the run.
  EXPECT_GT(lastChange, lastPress + 30);
  EXPECT_LE(lastChange + 30, t.size()) << "the run ends before the picture settles";
}

} // namespace
