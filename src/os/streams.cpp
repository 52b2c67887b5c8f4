// Standard streams that a program was started without. A descriptor 0, 1 or 2 left closed by
// the parent would go to the first file the program opens, and everything printed to that
// stream would land in the file (or in a display connection). Each closed one is opened on the
// null device the other way round, input for writing and outputs for reading, so that its
// number stays taken and using the stream still fails as it would on a closed descriptor.
#include "os/os.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#elif !defined(__EMSCRIPTEN__)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)

// A descriptor without a handle, as in a program started without a console or with a handle
// closed by its parent (the C library then marks it with -1 or -2).
bool Missing(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2;
}

void Hold(int fd) {
  const int null = _open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY | _O_NOINHERIT);
  if (null < 0) return;
  if (null != fd) {
    _dup2(null, fd);
    _close(null);
  }
}

#elif !defined(__EMSCRIPTEN__)

bool Missing(int fd) {
  return fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

void Hold(int fd) {
  // The lowest free number is taken, which is fd itself as the ones below it are open.
  const int null = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
}

#endif

} // namespace

void HoldClosedStandardStreams() {
#if !defined(__EMSCRIPTEN__)
  for (int fd = 0; fd <= 2; ++fd)
    if (Missing(fd)) Hold(fd);
#endif
}
