// The session's option table read in process, as the recorder and as the page: what each
// command line gives or the one line that refuses it, the table's own records kept consistent,
// the help made from it, and the events a script built from it queues.
#include "recorder/recorder.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads a program name followed by the arguments as the program's options: "" or the refusal.
std::string Parse(const std::vector<std::string>& arguments, GivenOptions* given,
                  int program = TakenByRecorder) {
  std::vector<const char*> argv{"explosions-record"};
  for (const std::string& a : arguments)
    argv.push_back(a.c_str());
  return ReadSessionOptions(static_cast<int>(argv.size()), argv.data(), program, given);
}

// How the page points to what it takes, after every refusal of an argument it does not take.
constexpr const char* PageTakes = "(the page takes --frames, --press, --press-every, "
                                  "--alternate-spans)";

struct RefusalCase {
  std::vector<std::string> arguments;
  std::string refusal; // the whole line, without the program's name
};

TEST(RecorderOptionsTest, EveryRefusalIsOneLineOfOurOwn) {
  const RefusalCase cases[] = {
      {{"--trace", "-", "--trace", "-"}, "--trace given twice"},
      {{"--frames", "5", "--frames", "6"}, "--frames given twice"},
      {{"--stats", "--stats"}, "--stats given twice"},
      {{"--webp-slowdown", "3"}, "--webp-slowdown needs --webp"},
      {{"--real-time", "--frame-ms", "5"}, "--frame-ms cannot go with --real-time"},
      {{"--start-ms", "5", "--real-time"}, "--start-ms cannot go with --real-time"},
      {{"--frames"}, "--frames needs a value: --frames N"},
      {{"--press-every", "--frames", "3"}, "--press-every needs a value: --press-every K"},
      {{"--trace", "--stats"}, "--trace needs a value: --trace PATH"},
      {{"--png", "--png=1:a.png"}, "--png needs a value: --png F:PATH"},
      {{"--bogus"}, "unknown option --bogus (--help lists them)"},
      {{"--bogus=3"}, "unknown option --bogus (--help lists them)"},
      {{"-h"}, "unknown option -h (--help lists them)"},
      {{"--press", "3", "4"}, "'4' is not an option; options start with -- (--help lists them)"},
      {{"--frames", "3", "--", "x"},
       "'x' is not an option; options start with -- (--help lists them)"},
      {{"--frames", "0"}, "--frames: '0' is not a decimal whole number from 1 to 100000000"},
      {{"--frames="}, "--frames needs a value: --frames N"},
      {{"--webp-slowdown", "101", "--webp", "1-2:a.webp"},
       "--webp-slowdown: '101' is not a decimal whole number from 1 to 100"},
      // Everything after "--" is an argument of no option.
      {{"--", "--frames", "3"}, "unknown option --frames (--help lists them)"},
      // A flag given a value would be taken as given whatever the value says.
      {{"--stats=0"}, "--stats takes no value"},
      {{"--real-time=1", "--real-time"}, "--real-time takes no value"},
      // An empty number is no number: it would run with no frames at all, for ever.
      {{"--frames", ""}, "--frames: '' is not a decimal whole number from 1 to 100000000"},
      {{"--press-every", ""},
       "--press-every: '' is not a decimal whole number from 1 to 100000000"},
      // The page's own row is not the recorder's.
      {{"--alternate-spans", "1"}, "unknown option --alternate-spans (--help lists them)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    GivenOptions given;
    EXPECT_EQ(Parse(c.arguments, &given), c.refusal);
  }
}

TEST(RecorderOptionsTest, ValuesAndDefaultsAreRead) {
  GivenOptions given;
  ASSERT_EQ(
      Parse({"--press", "3", "--frames=12", "--press", "5x2", "--stats", "--trace", "-"}, &given),
      "");
  EXPECT_EQ(given.number[OptFrames], 12);
  EXPECT_EQ(given.number[OptFrameMs], 16);
  EXPECT_EQ(given.number[OptStartMs], 10'000'000);
  EXPECT_EQ(given.number[OptPressEvery], 0); // no default: no presses at a rhythm
  EXPECT_EQ(given.number[OptWebpSlowdown], 1);
  EXPECT_EQ(given.texts[OptPress], (std::vector<std::string>{"3", "5x2"}));
  EXPECT_EQ(given.texts[OptTrace], std::vector<std::string>{"-"});
  EXPECT_EQ(given.count[OptStats], 1);
  EXPECT_EQ(given.count[OptRealTime], 0);
}

// --help and --version answer whatever else is on the line.
TEST(RecorderOptionsTest, HelpAndVersionWinOverEverythingElse) {
  for (const char* ask : {"--help", "--version"}) {
    GivenOptions given;
    EXPECT_EQ(
        Parse({"--frames", "0", "--bogus", ask, "--trace", "-", "--trace", "-", "--png"}, &given),
        "");
    EXPECT_EQ(given.count[OptHelp] + given.count[OptVersion], 1) << ask;
  }
}

// The page reads its query string with the same reader: the same words for the same faults,
// and a clear refusal of what only the recorder takes (--help and --version included).
TEST(PageOptionsTest, ThePageRefusesWhatItDoesNotTake) {
  const std::string takes = PageTakes;
  const RefusalCase cases[] = {
      {{"--frames", "5", "--frames", "6"}, "--frames given twice"},
      {{"--press-every", "--frames", "3"}, "--press-every needs a value: --press-every K"},
      {{"--frames", "0"}, "--frames: '0' is not a decimal whole number from 1 to 100000000"},
      {{"--alternate-spans", "2"},
       "--alternate-spans: '2' is not a decimal whole number from 0 to 1"},
      {{"--png", "1:a.png"}, "--png is not an option of the page " + takes},
      {{"--help", ""}, "--help is not an option of the page " + takes},
      {{"--frames", "9", "--real-time", ""}, "--real-time is not an option of the page " + takes},
      {{"--utm", "x"}, "unknown option --utm " + takes},
      {{"--", "x"}, "'x' is not an option; options start with -- " + takes},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    GivenOptions given;
    EXPECT_EQ(Parse(c.arguments, &given, TakenByPage), c.refusal);
  }
}

TEST(PageOptionsTest, ThePagesScriptIsRead) {
  GivenOptions given;
  ASSERT_EQ(Parse({"--frames", "12", "--press", "3", "--press", "5x2", "--alternate-spans", "1"},
                  &given, TakenByPage),
            "");
  EXPECT_EQ(given.number[OptFrames], 12);
  EXPECT_EQ(given.number[OptAlternateSpans], 1);
  EXPECT_EQ(given.texts[OptPress], (std::vector<std::string>{"3", "5x2"}));
  ASSERT_EQ(Parse({"--press", "3"}, &given, TakenByPage), "");
  EXPECT_EQ(given.number[OptFrames], DefaultFrames);
  EXPECT_EQ(given.number[OptAlternateSpans], 0);
}

// A default outside its own range, or a rule pointing at a flag or at itself, would refuse
// or break every run that leaves the option out.
TEST(RecorderOptionsTest, TheTableIsConsistent) {
  for (int i = 0; i < OptionCount; ++i) {
    const OptionRecord& r = SessionOptions[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(std::string(r.name).rfind("--", 0), 0u);
    if (r.number) {
      EXPECT_NE(r.value[0], 0);
      EXPECT_LE(r.least, r.most);
      if (r.fallback != NoDefault) {
        EXPECT_GE(r.fallback, r.least);
        EXPECT_LE(r.fallback, r.most);
      }
    }
    EXPECT_NE(r.takers & (TakenByRecorder | TakenByPage), 0);
    // A rule pointing at a row a program does not take could never be met there.
    for (const int other : {r.needs, r.notWith}) {
      EXPECT_TRUE(other == NoOption || (other >= 0 && other < OptionCount && other != i));
      if (other >= 0 && other < OptionCount) {
        EXPECT_EQ(SessionOptions[other].takers & r.takers, r.takers);
      }
    }
  }
}

// --help shows every option with its value's name, and a number's range and default.
TEST(RecorderOptionsTest, HelpShowsValueNamesRangesAndRules) {
  const std::string help = RecorderHelp();
  for (const char* line :
       {"\n  --frames N  (1..100000000, default 60)\n", "\n  --press F[xK]  (may be repeated)\n",
        "\n  --webp-slowdown S  (1..100, default 1; needs --webp)\n",
        "\n  --real-time  (not with --frame-ms or --start-ms)\n", "\n  --stats\n"})
    EXPECT_NE(help.find(line), std::string::npos) << line;
  EXPECT_EQ(help.find("TEXT"), std::string::npos);
  EXPECT_EQ(help.find("--alternate-spans"), std::string::npos); // the page's own row
  EXPECT_EQ(help.find('`'), std::string::npos);
  size_t longest = 0;
  for (size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    longest = std::max(longest, end - at);
  }
  EXPECT_LE(longest, 85u);
  for (int i = 0; i < RecorderExitCount; ++i)
    EXPECT_NE(help.find(std::string("\n  ") + RecorderExits[i].status + "\n"), std::string::npos);
}

// The manual's roff: options typed with minus signs, literal text in bold, nothing a roff
// reader would take as a request in the middle of a paragraph.
TEST(RecorderOptionsTest, ManualIsRoff) {
  const std::string man = RecorderManual();
  EXPECT_NE(man.find(".TP\n.BI \\-\\-frames \" N\"\n"), std::string::npos);
  EXPECT_NE(man.find(".TP\n.B \\-\\-stats\n"), std::string::npos);
  EXPECT_NE(man.find("needs \\fB\\-\\-webp\\fP"), std::string::npos);
  EXPECT_EQ(man.find('`'), std::string::npos);
  EXPECT_EQ(man.rfind(".SH OPTIONS\n", 0), 0u);
  EXPECT_NE(man.find("\n.SH EXIT STATUS\n"), std::string::npos);
}

std::vector<int> Queued; // the events QueueScriptedEvents handed over, in order

void KeepEvent(int code) {
  Queued.push_back(code);
}

struct EventCase {
  std::vector<std::string> arguments;
  int64_t frame;
  std::vector<int> events; // what that frame's drain is handed, in order
};

// A frame's presses come from --press and --press-every together, and the close comes after
// the last frame's presses, so that they are still handled.
TEST(SessionScriptTest, EachFrameQueuesItsPressesThenTheClose) {
  constexpr int P = EventButton;
  constexpr int C = EventClose;
  const EventCase cases[] = {
      {{"--frames", "10", "--press-every", "5", "--press", "5x2"}, 5, {P, P, P}},
      {{"--frames", "10", "--press-every", "5", "--press", "5x2"}, 4, {}},
      {{"--frames", "10", "--press-every", "5", "--press", "5x2"}, 10, {P, C}},
      {{"--frames", "3", "--press", "3x2", "--press", "3"}, 3, {P, P, P, C}},
      {{"--frames", "3"}, 3, {C}},
      {{"--frames", "3", "--press-every", "1"}, 4, {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " frame " + std::to_string(c.frame));
    GivenOptions given;
    ASSERT_EQ(Parse(c.arguments, &given), "");
    PressScript script;
    ASSERT_EQ(BuildPressScript(given, &script), "");
    Queued.clear();
    QueueScriptedEvents(script, c.frame, KeepEvent);
    EXPECT_EQ(Queued, c.events);
  }
}

} // namespace
