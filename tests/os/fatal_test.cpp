// The end of a program out of memory: whichever way the memory runs out, one line of the
// program's own and exit code 1; any other failure still aborts.
#include "os/os.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

struct FatalCase {
  const char* name;
  void (*fail)(); // runs after the handler is installed and never returns
  bool outOfMemory;
};

// operator new that cannot get memory asks the new handler, as here. (Asked for an impossible
// size, a sanitizer's allocator would report it and stop instead.)
void NewFails() {
  std::get_new_handler()();
}
// A library that checks its own malloc throws std::bad_alloc past the new handler.
void BadAllocThrown() {
  throw std::bad_alloc();
}
void OtherExceptionThrown() {
  throw std::runtime_error("not memory");
}

const FatalCase Cases[] = {
    {"NewFails", NewFails, true},
    {"BadAllocThrown", BadAllocThrown, true},
    {"OtherExceptionThrown", OtherExceptionThrown, false},
};

class FatalTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalTest, EndsWithOneLineOnlyWhenMemoryRanOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FatalCase& c = GetParam();
  // An exception that leaves a noexcept function ends the program there, as an uncaught one
  // does; the death test's own catch never sees it.
  const auto run = [&c]() noexcept {
    InstallOutOfMemoryHandler("explosions-test", nullptr);
    c.fail();
  };
  if (c.outOfMemory) {
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^explosions-test: out of memory\n$");
  } else {
    EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGABRT), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, FatalTest, ::testing::ValuesIn(Cases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
