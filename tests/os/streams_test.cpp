// Standard streams closed at start: each is held on the null device, so the next file opened
// gets a number above 2, and writing to a closed output still fails.
#include "os/os.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#define close _close
#define open _open
#define write _write
#else
#include <unistd.h>
#endif

namespace {

// A file that every system has, to open for reading.
#ifdef _WIN32
constexpr const char* AnyFile = "NUL";
#else
constexpr const char* AnyFile = "/dev/null";
#endif

// Closes the given standard descriptors, holds them, and exits with a code that says what
// went wrong: 0 when the next file opened gets a number above 2 and a held output refuses
// bytes, 3 when the file took a standard number, 4 when a held output took bytes, 5 when the
// file did not open.
[[noreturn]] void CloseHoldAndOpen(const int* closed, int count) {
  for (int i = 0; i < count; ++i)
    close(closed[i]);
  HoldClosedStandardStreams();
  const int file = open(AnyFile, O_RDONLY);
  if (file < 0) std::_Exit(5);
  if (file <= 2) std::_Exit(3);
  for (int i = 0; i < count; ++i)
    if (closed[i] > 0 && write(closed[i], "x", 1) == 1) std::_Exit(4);
  std::_Exit(0);
}

TEST(StandardStreamsTest, ClosedOnesAreHeldSoNoFileTakesThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    int closed[3];
    int count;
  } cases[] = {
      {"input", {0}, 1},           {"output", {1}, 1},          {"error", {2}, 1},
      {"both outputs", {1, 2}, 2}, {"all three", {0, 1, 2}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(CloseHoldAndOpen(c.closed, c.count), ::testing::ExitedWithCode(0), "");
  }
}

TEST(StandardStreamsTest, OpenOnesAreLeftAsTheyAre) {
  const int before = open(AnyFile, O_RDONLY);
  ASSERT_GE(before, 3);
  HoldClosedStandardStreams();
  const int after = open(AnyFile, O_RDONLY);
  EXPECT_EQ(after, before + 1);
  close(after);
  close(before);
}

} // namespace
