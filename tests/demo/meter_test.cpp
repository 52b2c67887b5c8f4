// The frame-rate meter on virtual time: the smoothed rate, the title's two forms and the
// one-second roll-over.
#include "demo_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

class MeterTest : public DemoTest {
protected:
  // One frame of `ms` milliseconds ending now, then the meter.
  static void Frame(int ms) {
    Demo.FrameStart = static_cast<int32_t>(TimerMs());
    AdvanceVirtualClock(int64_t{ms} * 1000);
    UpdateFrameMeter();
  }
  static std::string Title() { return WindowTitle(); }
};

TEST_F(MeterTest, SteadySixteenMillisecondFramesRiseTo2480AndStay) {
  Frame(16);
  EXPECT_EQ(Demo.SmoothedRate, 62);
  EXPECT_EQ(Title(), "fps: 1 - 0");
  Frame(16);
  EXPECT_EQ(Demo.SmoothedRate, 123);
  EXPECT_EQ(Title(), "fps: 3 - 1");
  int32_t previous = Demo.SmoothedRate;
  for (int i = 0; i < 2000; ++i) {
    Frame(16);
    ASSERT_GE(Demo.SmoothedRate, previous);
    ASSERT_LE(Demo.SmoothedRate, 2480);
    previous = Demo.SmoothedRate;
  }
  EXPECT_EQ(Demo.SmoothedRate, 2480);
  EXPECT_EQ(Title().rfind("fps: 62 - ", 0), 0u) << Title();
}

TEST_F(MeterTest, SecondsPerFrameFormSwitchesToFramesPerSecond) {
  Demo.SmoothedRate = 30;
  Frame(0);
  EXPECT_EQ(Demo.SmoothedRate, 30);
  EXPECT_EQ(Title(), "SPF: 1 - 0");
  Frame(25);
  EXPECT_EQ(Demo.SmoothedRate, 70);
  EXPECT_EQ(Title(), "fps: 1 - 1");
}

TEST_F(MeterTest, FormFollowsTheRateAtForty) {
  struct Case {
    int32_t rate;
    const char* title;
  };
  const Case cases[] = {{1, "SPF: 40 - 7"}, {13, "SPF: 3 - 7"}, {39, "SPF: 1 - 7"},
                        {40, "fps: 1 - 7"}, {79, "fps: 1 - 7"}, {80, "fps: 2 - 7"},
                        {0, "SPF: 0 - 7"}};
  for (const Case& c : cases) {
    Demo.SmoothedRate = c.rate;
    Demo.FramesLastSecond = 7;
    Demo.SecondStart = static_cast<int32_t>(TimerMs());
    Frame(0); // elapsed 0 leaves the rate as it is
    EXPECT_EQ(Title(), c.title) << "rate " << c.rate;
  }
}

TEST_F(MeterTest, ZeroRateKeepsCountingAndRollsOver) {
  Frame(0);
  EXPECT_EQ(Demo.SmoothedRate, 0);
  EXPECT_EQ(Title(), "SPF: 0 - 0");
  Frame(2000); // longer than a second: adds nothing to the rate
  EXPECT_EQ(Demo.SmoothedRate, 0);
  EXPECT_EQ(Title(), "SPF: 0 - 1");
  EXPECT_EQ(Demo.FramesLastSecond, 1);
  EXPECT_EQ(Demo.FramesThisSecond, 0);
}

TEST_F(MeterTest, FirstFrameRollsOverAtOnce) {
  Frame(16);
  EXPECT_EQ(Title(), "fps: 1 - 0");
  EXPECT_EQ(Demo.FramesLastSecond, 1);
  EXPECT_EQ(Demo.FramesThisSecond, 0);
  EXPECT_EQ(static_cast<uint32_t>(Demo.SecondStart), StartMs + 16);
  Frame(16);
  EXPECT_EQ(Title(), "fps: 3 - 1");
}

TEST_F(MeterTest, RollOverAtExactlyOneSecondNotBefore) {
  Demo.SecondStart = static_cast<int32_t>(TimerMs());
  Demo.FramesThisSecond = 5;
  Frame(999);
  EXPECT_EQ(Demo.FramesThisSecond, 6);
  EXPECT_EQ(Demo.FramesLastSecond, 0);
  Frame(1);
  EXPECT_EQ(Demo.FramesThisSecond, 0);
  EXPECT_EQ(Demo.FramesLastSecond, 7);
  EXPECT_EQ(static_cast<uint32_t>(Demo.SecondStart), StartMs + 1000);
}

TEST_F(MeterTest, TimerWrapGivesSignedDifferences) {
  SetVirtualMilliseconds(0xFFFFFFF8u);
  Demo.SecondStart = static_cast<int32_t>(TimerMs());
  Frame(16); // crosses 2^32
  EXPECT_EQ(Demo.SmoothedRate, 62);
  EXPECT_EQ(Demo.FramesThisSecond, 1);
}

// The page's meter: the browser calls each frame at the display's refresh, and the wait for
// it falls after the meter, so a frame's time must run from one start to the next. Each case
// is a repeating pattern of (drawing, waiting) milliseconds; the desktop's reading of the same
// frames (start to meter) would be 1000 / drawing.
TEST_F(MeterTest, PageCountsFromStartToStart) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pattern; // drawing, then waiting, in milliseconds
    int frames;
    const char* title; // after the last frame
  };
  const Case cases[] = {
      // 16, 17, 17: a 60 Hz display on a millisecond clock. 1 ms of drawing reads 1000 on the
      // desktop's rule.
      {"60 Hz, 1 ms drawn", {{1, 15}, {1, 16}, {1, 16}}, 600, "fps: 59 - 60"},
      {"60 Hz, 12 ms drawn", {{12, 4}, {12, 5}, {12, 5}}, 600, "fps: 59 - 60"},
      // 7, 7, 7, 6: 148 frames a second.
      {"144 Hz", {{2, 5}, {2, 5}, {2, 5}, {2, 4}}, 2000, "fps: 148 - 149"},
      // 33, 34, 33: the figure truncates each frame's 1000 / 34 to 29.
      {"30 Hz, missed every other refresh", {{20, 13}, {20, 14}, {20, 13}}, 300, "fps: 29 - 30"},
      // Two starts within one millisecond add nothing; the others still count.
      {"two frames in one millisecond", {{0, 0}, {1, 15}}, 400, "fps: 62 - 126"},
  };
  for (const Case& c : cases) {
    Demo = DemoState{};
    Demo.StartToStart = 1;
    for (int i = 0; i < c.frames; ++i) {
      const auto& [draw, wait] = c.pattern[static_cast<size_t>(i) % c.pattern.size()];
      Frame(draw);
      AdvanceVirtualClock(int64_t{wait} * 1000);
    }
    EXPECT_EQ(Title(), c.title) << c.name;
  }
}

// The page's first frame has no start before it: it is timed from its own start to the meter,
// as the desktop's is, so a scripted page run titles its frames as the recorder does.
TEST_F(MeterTest, PageTimesItsFirstFrameAsTheDesktopDoes) {
  Demo.StartToStart = 1;
  Frame(16);
  EXPECT_EQ(Demo.SmoothedRate, 62);
  Frame(16); // started 16 ms after the first: the same figure as the desktop's
  EXPECT_EQ(Demo.SmoothedRate, 123);
  EXPECT_EQ(Title(), "fps: 3 - 1");
}

// A hidden page draws nothing: the first frame back follows a long gap, which adds nothing and
// lets the figure decay by a fortieth, as a desktop frame longer than a second does; a
// millisecond clock that wraps between two starts still gives the true period.
TEST_F(MeterTest, PageAfterALongGapOrAClockWrap) {
  Demo.StartToStart = 1;
  for (int i = 0; i < 2000; ++i) {
    Frame(1);
    AdvanceVirtualClock(15'000);
  }
  ASSERT_EQ(Demo.SmoothedRate, 2480);
  AdvanceVirtualClock(60'000'000); // a minute away
  Frame(1);
  EXPECT_EQ(Demo.SmoothedRate, 2480 - 62);
  EXPECT_EQ(Title().rfind("fps: 60 - ", 0), 0u) << Title();

  SetVirtualMilliseconds(0xFFFFFFF8u);
  Frame(1); // the start before was far away: this period adds nothing
  const int32_t before = Demo.SmoothedRate;
  AdvanceVirtualClock(15'000);
  Frame(1); // started 16 ms later, across 2^32
  EXPECT_EQ(Demo.SmoothedRate, before - before / 40 + 62);
}

} // namespace
