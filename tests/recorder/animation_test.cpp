// Numbered frame names from printf-style patterns, and animated WebP files read back with
// libwebp's own decoder: every frame exact (lossless), at the time it was shown.
#include "recorder/animation.h"

#include "os/os.h"

#include <webp/demux.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct NameCase {
  const char* pattern;
  int64_t frame;
  const char* expected; // the file name, or null when the pattern is refused
};

constexpr NameCase NameCases[] = {
    {"frame-%d.png", 7, "frame-7.png"},
    {"frame-%04d.png", 7, "frame-0007.png"},
    {"frame-%04d.png", 123456, "frame-123456.png"},
    {"frame-%4d.png", 42, "frame-  42.png"},
    {"%i", 3, "3"},
    {"%u.png", 3, "3.png"},
    {"out/%03d/f.png", 5, "out/005/f.png"},
    {"100%%-%d.png", 9, "100%-9.png"},
    {"%%d-%d", 9, "%d-9"},
    {"frame.png", 1, nullptr}, // no conversion: every frame would overwrite the last
    {"%d-%d.png", 1, nullptr}, // two conversions
    {"%s.png", 1, nullptr},    // not a number: would read a pointer
    {"%n.png", 1, nullptr},    // would write through a pointer
    {"%ld.png", 1, nullptr},   // a length modifier
    {"%-4d.png", 1, nullptr},  // flags other than 0
    {"%10d.png", 1, nullptr},  // wider than 9
    {"%.png", 1, nullptr},     // a lone percent sign
    {"frame-%", 1, nullptr},   // a percent sign at the end
    {"%%", 1, nullptr},        // only a literal percent sign
    {"", 1, nullptr},
};

TEST(FramePatternTest, NamesFramesOrRefusesThePattern) {
  for (const NameCase& c : NameCases) {
    SCOPED_TRACE(c.pattern);
    const std::string error = CheckFramePattern(c.pattern);
    if (c.expected == nullptr) {
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(FrameFileName(c.pattern, c.frame), c.expected);
    }
  }
}

// A small frame whose every pixel depends on its place and on the frame's number.
std::vector<uint32_t> TestFrame(int width, int height, int number) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int i = 0; i < width * height; ++i)
    pixels[i] = static_cast<uint32_t>((i * 37 + number * 101) & 0xFF) |
                static_cast<uint32_t>((i * 11 + number * 7) & 0xFF) << 8 |
                static_cast<uint32_t>((number * 53 + i) & 0xFF) << 16;
  return pixels;
}

struct DecodedFrame {
  std::vector<uint32_t> pixels; // red in the low byte, as the recorder keeps them
  int endMs;                    // the decoder's time stamp: when the frame stops showing
};

std::vector<DecodedFrame> Decode(const std::vector<uint8_t>& file, int* loops) {
  WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  std::vector<DecodedFrame> frames;
  if (decoder == nullptr) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  *loops = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int at = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &at)) break;
    DecodedFrame frame{{}, at};
    for (uint32_t i = 0; i < info.canvas_width * info.canvas_height; ++i) {
      const uint8_t* p = rgba + 4 * i;
      frame.pixels.push_back(p[0] | p[1] << 8 | p[2] << 16);
    }
    frames.push_back(frame);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

class WebpTest : public ::testing::Test {
protected:
  void TearDown() override { StopWebpAnimation(); }
};

TEST_F(WebpTest, FramesComeBackExactAtTheirTimesAndLoopForEver) {
  ASSERT_EQ(StartWebpAnimation(9, 7, WebpLossless), "");
  for (int n = 0; n < 4; ++n)
    ASSERT_EQ(AddWebpFrame(TestFrame(9, 7, n).data(), 9, 7, n * 16), "") << n;
  std::vector<uint8_t> file;
  ASSERT_EQ(FinishWebpAnimation(64, &file), "");
  int loops = -1;
  const std::vector<DecodedFrame> frames = Decode(file, &loops);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(loops, 0);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(frames[n].endMs, (n + 1) * 16) << n;
    EXPECT_EQ(frames[n].pixels, TestFrame(9, 7, n)) << n;
  }
}

// Browsers show frames of 10 ms or less for 100 ms; such frames are left out instead, so the
// ones kept last as long as the run took.
TEST_F(WebpTest, FramesTooCloseToTheLastAreLeftOut) {
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  const int64_t times[] = {0, 5, 10, 11, 30, 30, 40};
  for (int n = 0; n < 7; ++n)
    ASSERT_EQ(AddWebpFrame(TestFrame(4, 4, n).data(), 4, 4, times[n]), "") << n;
  EXPECT_EQ(WebpFramesKept(), 3); // 0, 11 and 30
  std::vector<uint8_t> file;
  ASSERT_EQ(FinishWebpAnimation(45, &file), "");
  int loops = -1;
  const std::vector<DecodedFrame> frames = Decode(file, &loops);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].pixels, TestFrame(4, 4, 0));
  EXPECT_EQ(frames[1].pixels, TestFrame(4, 4, 3));
  EXPECT_EQ(frames[2].pixels, TestFrame(4, 4, 4));
  EXPECT_EQ(frames[2].endMs, 45);
}

// An end at or before the last frame still gives that frame its shortest showing time.
TEST_F(WebpTest, AnEndTooSoonStillShowsTheLastFrame) {
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  ASSERT_EQ(AddWebpFrame(TestFrame(4, 4, 0).data(), 4, 4, 0), "");
  ASSERT_EQ(AddWebpFrame(TestFrame(4, 4, 1).data(), 4, 4, 16), "");
  std::vector<uint8_t> file;
  ASSERT_EQ(FinishWebpAnimation(3, &file), "");
  int loops = -1;
  const std::vector<DecodedFrame> frames = Decode(file, &loops);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].endMs, 16 + WebpShortestFrameMs);
}

// One frame makes a still picture, which every viewer shows.
TEST_F(WebpTest, OneFrameIsAStillPicture) {
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  ASSERT_EQ(AddWebpFrame(TestFrame(4, 4, 0).data(), 4, 4, 0), "");
  std::vector<uint8_t> file;
  ASSERT_EQ(FinishWebpAnimation(16, &file), "");
  int loops = -1;
  const std::vector<DecodedFrame> frames = Decode(file, &loops);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pixels, TestFrame(4, 4, 0));
}

// A frame as lossy coding is meant for, like the demo's ground: a gradient that moves with the
// frame's number, with a fine grain on it that costs a lossless file dearly.
std::vector<uint32_t> GrainyFrame(int width, int height, int number) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      const int grain = static_cast<int>(seed >> 28); // 0..15
      pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint32_t>((x * 2 + number * 8 + grain) & 0xFF) |
          static_cast<uint32_t>((y * 3 + grain) & 0xFF) << 8 | static_cast<uint32_t>(96) << 16;
    }
  return pixels;
}

// The mean difference of the channels of two frames, in levels.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      sum +=
          std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF));
  return a.empty() ? 0 : sum / (3.0 * static_cast<double>(a.size()));
}

// Frames 0..count-1 of GrainyFrame, 40 ms apart, as a file at a quality.
std::vector<uint8_t> SmoothAnimation(int quality, int count) {
  std::vector<uint8_t> file;
  if (StartWebpAnimation(64, 48, quality) != "") return file;
  for (int n = 0; n < count; ++n)
    if (AddWebpFrame(GrainyFrame(64, 48, n).data(), 64, 48, n * 40) != "") return file;
  FinishWebpAnimation(count * 40, &file);
  return file;
}

// Lossy frames keep their times and come back close to what was given, in a file smaller than
// the lossless one; a lower quality makes it smaller still. Frames that a low quality cannot
// tell apart from the one before are merged into it, and the animation still lasts as long.
TEST_F(WebpTest, LossyFramesKeepTheirTimesAndComeBackClose) {
  const std::vector<uint8_t> lossless = SmoothAnimation(WebpLossless, 6);
  const std::vector<uint8_t> good = SmoothAnimation(90, 6);
  const std::vector<uint8_t> small = SmoothAnimation(10, 6);
  int loops = -1;
  const std::vector<DecodedFrame> frames = Decode(good, &loops);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(loops, 0);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(frames[n].endMs, (n + 1) * 40) << n;
    EXPECT_LT(MeanDifference(frames[n].pixels, GrainyFrame(64, 48, n)), 4.0) << n;
    EXPECT_NE(frames[n].pixels, GrainyFrame(64, 48, n)) << n;
  }
  const std::vector<DecodedFrame> smallFrames = Decode(small, &loops);
  ASSERT_FALSE(smallFrames.empty());
  EXPECT_EQ(smallFrames.back().endMs, 6 * 40);
  EXPECT_LT(good.size(), lossless.size());
  EXPECT_LT(small.size(), good.size());
  // The lossless animation of the same frames is still exact.
  const std::vector<DecodedFrame> exact = Decode(lossless, &loops);
  ASSERT_EQ(exact.size(), 6u);
  for (int n = 0; n < 6; ++n)
    EXPECT_EQ(exact[n].pixels, GrainyFrame(64, 48, n)) << n;
}

// Long animations are made in pieces, each sent out as the next begins. Whatever the number
// of pieces, and when the last holds one frame, every frame comes back exact at its time, the
// streamed file is the file kept in memory byte for byte, and bytes go out before the end.
TEST_F(WebpTest, LongAnimationsStreamedInPiecesComeBackWhole) {
  const struct {
    int frames;
    int quality;
  } cases[] = {
      {59, WebpLossless}, {61, WebpLossless}, {121, WebpLossless}, {150, WebpLossless}, {302, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames at quality " + std::to_string(c.quality));
    const auto frame = [&c](int n) {
      return c.quality == WebpLossless ? TestFrame(5, 3, n) : GrainyFrame(16, 16, n);
    };
    const int width = c.quality == WebpLossless ? 5 : 16;
    const int height = c.quality == WebpLossless ? 3 : 16;
    std::vector<uint8_t> kept;
    ASSERT_EQ(StartWebpAnimation(width, height, c.quality), "");
    for (int n = 0; n < c.frames; ++n)
      ASSERT_EQ(AddWebpFrame(frame(n).data(), width, height, n * 20), "") << n;
    ASSERT_EQ(FinishWebpAnimation(c.frames * 20, &kept), "");

    std::vector<uint8_t> streamed;
    size_t outBeforeTheEnd = 0;
    ASSERT_EQ(StartWebpAnimation(width, height, c.quality), "");
    StreamWebpAnimation(WebpSink{[&](const uint8_t* data, size_t size) {
                                   streamed.insert(streamed.end(), data, data + size);
                                   return std::string();
                                 },
                                 [&](uint64_t offset, const uint8_t* data, size_t size) {
                                   if (offset + size > streamed.size()) return std::string("past");
                                   std::copy(data, data + size, streamed.begin() + offset);
                                   return std::string();
                                 }});
    for (int n = 0; n < c.frames; ++n)
      ASSERT_EQ(AddWebpFrame(frame(n).data(), width, height, n * 20), "") << n;
    outBeforeTheEnd = streamed.size();
    std::vector<uint8_t> none;
    ASSERT_EQ(FinishWebpAnimation(c.frames * 20, &none), "");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(streamed, kept);
    if (c.frames > 60) {
      EXPECT_GT(outBeforeTheEnd, 0u);
    }

    int loops = -1;
    const std::vector<DecodedFrame> frames = Decode(streamed, &loops);
    EXPECT_EQ(loops, 0);
    if (c.quality == WebpLossless) {
      ASSERT_EQ(frames.size(), static_cast<size_t>(c.frames));
      for (int n = 0; n < c.frames; ++n) {
        EXPECT_EQ(frames[n].endMs, (n + 1) * 20) << n;
        EXPECT_EQ(frames[n].pixels, frame(n)) << n;
      }
    } else {
      // Lossy frames the quality cannot tell apart are merged; the times still add up, in
      // steps of whole frames, to the animation's length.
      ASSERT_FALSE(frames.empty());
      EXPECT_EQ(frames.back().endMs, c.frames * 20);
      int startMs = 0;
      for (const DecodedFrame& f : frames) {
        EXPECT_GT(f.endMs, startMs);
        EXPECT_EQ(f.endMs % 20, 0) << f.endMs;
        startMs = f.endMs;
      }
    }
  }
}

// A sink that fails ends the animation with its reason, at the piece that could not go out.
TEST_F(WebpTest, SinkFailureIsTheAnimationsFailure) {
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  StreamWebpAnimation(WebpSink{[](const uint8_t*, size_t) { return std::string("disk full"); },
                               [](uint64_t, const uint8_t*, size_t) { return std::string(); }});
  std::string error;
  for (int n = 0; n < 200 && error.empty(); ++n)
    error = AddWebpFrame(TestFrame(4, 4, n).data(), 4, 4, n * 20);
  EXPECT_EQ(error, "disk full");
}

// A frame shown longer than a frame's 24-bit time can hold is refused, not wrapped.
TEST_F(WebpTest, FrameLongerThanAFrameCanShowIsRefused) {
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  ASSERT_EQ(AddWebpFrame(TestFrame(4, 4, 0).data(), 4, 4, 0), "");
  EXPECT_EQ(AddWebpFrame(TestFrame(4, 4, 1).data(), 4, 4, WebpLongestFrameMs), "");
  EXPECT_NE(AddWebpFrame(TestFrame(4, 4, 2).data(), 4, 4, 2 * WebpLongestFrameMs + 1), "");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The encoder out of memory ends the program with the one line every lack of memory gives,
// not with a reason of the encoder's own.
TEST_F(WebpTest, EncoderOutOfMemoryEndsWithTheOutOfMemoryLine) {
#ifdef _WIN32
  GTEST_SKIP() << "address-space limits are POSIX";
#else
  if (Sanitized) GTEST_SKIP() << "the sanitizers' allocator reports running out of memory itself";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    InstallOutOfMemoryHandler("explosions-test", nullptr);
    // Room for the program, none for a 16000 x 16000 picture (a gigabyte).
    const rlimit limit{512ull << 20, 512ull << 20};
    setrlimit(RLIMIT_AS, &limit);
    StartWebpAnimation(16000, 16000, WebpLossless);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^explosions-test: out of memory\n$");
#endif
}

TEST_F(WebpTest, MisuseIsRefusedWithAReason) {
  const std::vector<uint32_t> frame = TestFrame(4, 4, 0);
  std::vector<uint8_t> file;
  EXPECT_NE(AddWebpFrame(frame.data(), 4, 4, 0), "");        // nothing started
  EXPECT_NE(FinishWebpAnimation(10, &file), "");             // nothing started
  EXPECT_NE(StartWebpAnimation(0, 4, WebpLossless), "");     // no pixels
  EXPECT_NE(StartWebpAnimation(20000, 4, WebpLossless), ""); // wider than a WebP can be
  EXPECT_NE(StartWebpAnimation(4, 4, 101), "");              // no such quality
  EXPECT_NE(StartWebpAnimation(4, 4, -2), "");               // no such quality
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  EXPECT_NE(AddWebpFrame(frame.data(), 5, 4, 0), ""); // another size
  EXPECT_NE(AddWebpFrame(nullptr, 4, 4, 0), "");      // no pixels
  ASSERT_EQ(AddWebpFrame(frame.data(), 4, 4, 100), "");
  EXPECT_NE(AddWebpFrame(frame.data(), 4, 4, 50), "");                // time went back
  EXPECT_NE(AddWebpFrame(frame.data(), 4, 4, WebpLongestMs + 1), ""); // past the format's end
  EXPECT_EQ(WebpFramesKept(), 1);
  StopWebpAnimation();
  StopWebpAnimation(); // twice is harmless
  ASSERT_EQ(StartWebpAnimation(4, 4, WebpLossless), "");
  EXPECT_NE(FinishWebpAnimation(10, &file), ""); // no frames
  EXPECT_TRUE(file.empty());
}

} // namespace
