// The end of a program that has run out of memory: one line and exit code 1, never a bare abort.
#include "os/os.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unistd.h>

namespace {

struct FatalState {
  char line[128];    // "PROGRAM: out of memory\n"
  size_t length;     // its length in bytes
  void (*cleanup)(); // called before the program ends, or null
};
FatalState Fatal{};

// Allocates nothing and calls only what is safe anywhere, as memory may be gone entirely.
[[noreturn]] void OnOutOfMemory() {
  if (Fatal.cleanup != nullptr) Fatal.cleanup();
  const ssize_t written = write(STDERR_FILENO, Fatal.line, Fatal.length);
  (void)written;
  _exit(1);
}

// A library that allocates without operator new (a toolkit's own malloc and check) throws
// std::bad_alloc itself, past the new handler; uncaught, it ends here, and ends the same way.
// Any other uncaught exception aborts, as it would without this handler.
[[noreturn]] void OnTerminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
      OnOutOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

} // namespace

void InstallOutOfMemoryHandler(const char* program, void (*cleanup)()) {
  const char* suffix = ": out of memory\n";
  const size_t room = sizeof Fatal.line - std::strlen(suffix) - 1;
  const size_t name = std::min(std::strlen(program), room);
  std::memcpy(Fatal.line, program, name);
  std::memcpy(Fatal.line + name, suffix, std::strlen(suffix) + 1);
  Fatal.length = std::strlen(Fatal.line);
  Fatal.cleanup = cleanup;
  std::set_new_handler(OnOutOfMemory);
  std::set_terminate(OnTerminate);
}

void EndOutOfMemory() {
  if (Fatal.length == 0) InstallOutOfMemoryHandler("program", Fatal.cleanup);
  OnOutOfMemory();
}
