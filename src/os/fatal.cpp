// The end of a program that has run out of memory: one line and exit code 1, never a bare abort.
#include "os/os.h"

#include <algorithm>
#include <cstring>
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
void OnOutOfMemory() {
  if (Fatal.cleanup != nullptr) Fatal.cleanup();
  const ssize_t written = write(STDERR_FILENO, Fatal.line, Fatal.length);
  (void)written;
  _exit(1);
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
}
