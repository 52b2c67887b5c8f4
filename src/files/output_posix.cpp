// Output files on POSIX systems: paths resolved with realpath, exclusive temporaries from
// mkostemp, flushed with fsync and renamed over the target. An existing target keeps its
// permission bits (its owner too, as root; set-id bits never go to a new owner), a new one gets
// those the umask allows; a target with more than one hard link is refused. SIGHUP, SIGINT, SIGQUIT
// and SIGTERM are taken by a thread of their own, which removes the temporaries and then ends the
// program by the same signal.
#include "files/output.h"
#include "files/output_system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporaries that exist right now, in a fixed table a signal handler can walk. A slot's path
// is complete before `used` is set, and `used` is cleared only once the file is gone.
constexpr int TemporarySlots = 16;
struct TemporarySlot {
  volatile sig_atomic_t used; // 1 while the file at path may exist
  char path[PATH_MAX + 1];    // the temporary's full path
};
TemporarySlot Temporaries[TemporarySlots];

// The signals that end a run early: a key at the terminal (INT, QUIT), the terminal closed
// (HUP), or a request to stop (TERM). Each removes the temporaries and then ends the program by
// the same signal.
constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : EndingSignals)
    sigaddset(&set, signal);
  return set;
}

// Held while a temporary is created, renamed or removed, so that the thread that takes the
// ending signals never walks the table while an entry is half made. That thread keeps it once
// it has removed the temporaries, until the program has ended.
pthread_mutex_t TableLock = PTHREAD_MUTEX_INITIALIZER;

// Blocks the ending signals in this thread and holds the table's lock for its lifetime: where
// no thread of their own takes the signals, their handler runs on some thread, and this one
// then never runs it between creating a temporary and recording it.
class QuietSignals {
public:
  QuietSignals() {
    const sigset_t quiet = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &quiet, &saved_);
    pthread_mutex_lock(&TableLock);
  }
  ~QuietSignals() {
    pthread_mutex_unlock(&TableLock);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  QuietSignals(const QuietSignals&) = delete;
  QuietSignals& operator=(const QuietSignals&) = delete;

private:
  sigset_t saved_;
};

mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

std::string Reason(int error) {
  return std::strerror(error);
}

// The new file of an output takes the old one's owner where the program may give it (as root),
// and its permission bits; the set-user-id and set-group-id bits only while the owner and the
// group they would act for are the old file's, never for an owner the file did not have.
mode_t FinishedMode(const Output& o, int fd) {
  mode_t mode = o.mode;
  if (o.owner < 0) return mode & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  if (fchown(fd, static_cast<uid_t>(o.owner), static_cast<gid_t>(o.group)) == 0) return mode;
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<long long>(st.st_uid) != o.owner) mode &= ~S_ISUID;
  if (fstat(fd, &st) != 0 || static_cast<long long>(st.st_gid) != o.group) mode &= ~S_ISGID;
  return mode;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Creates the exclusive temporary in the folder, its name made unpredictable by random bytes
// beside the six characters mkostemp picks: returns its descriptor, or -1 with errno set.
int CreateTemporary(const std::string& folder, char* path) {
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random)
    for (unsigned char& b : random)
      b = static_cast<unsigned char>(std::rand());
  std::string name = ".explosions-";
  for (const unsigned char b : random) {
    name += "0123456789abcdef"[b >> 4];
    name += "0123456789abcdef"[b & 15];
  }
  const std::string full = Join(folder, name + ".XXXXXX");
  if (full.size() > PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(path, full.c_str(), full.size() + 1);
  // O_EXCL comes with mkostemp: an existing name, a symbolic link included, is never opened.
  return mkostemp(path, O_CLOEXEC);
}

std::string Identity(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

void ReleaseSlot(Output& o) {
  if (o.slot < 0) return;
  unlink(Temporaries[o.slot].path);
  Temporaries[o.slot].used = 0;
  o.slot = -1;
}

// Ends the program by a signal as if it had no handler: its default action, taken on this
// thread with the signal unblocked here.
[[noreturn]] void EndBySignal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  _exit(128 + signal); // only if the signal could not end the program
}

// Where no thread of their own could be started: the ending signals' handler, on whichever
// thread takes them.
void OnSignal(int signal) {
  RemoveOutputTemporaries();
  EndBySignal(signal);
}

// The thread that takes the ending signals, which every other thread blocks: it waits for
// one, removes the temporaries under the table's lock (never during a creation or a rename)
// and ends the program by that signal.
void* TakeEndingSignals(void*) {
  const sigset_t set = EndingSignalSet();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  pthread_mutex_lock(&TableLock);
  RemoveOutputTemporaries();
  EndBySignal(signal);
}

} // namespace

std::string ResolveOutputTarget(Output& o) {
  const std::string& path = o.path;
  if (path.back() == '/') return "the path names a folder";
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
      return S_ISLNK(st.st_mode) && errno == ENOENT ? "a symbolic link to nothing" : Reason(errno);
    o.target = real;
    std::free(real);
    if (stat(o.target.c_str(), &st) != 0) return Reason(errno);
    o.identity = Identity(st);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // The owner's permission can let anyone with the right to override it write; a file that
    // nobody may write is meant to stay as it is.
    if ((st.st_mode & 0222) == 0) return "it is read-only";
    if (access(o.target.c_str(), W_OK) != 0) return Reason(errno);
    // Replacing one name of a file with several would leave the others on the old bytes.
    if (st.st_nlink > 1)
      return "it has " + std::to_string(st.st_nlink) +
             " hard links, and a new file would part them";
    o.mode = st.st_mode & 07777;
    o.owner = st.st_uid;
    o.group = st.st_gid;
  } else {
    if (errno != ENOENT) return Reason(errno);
    const std::string given = FolderOf(path);
    char* real = realpath(given.c_str(), nullptr);
    if (real == nullptr) return Reason(errno);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    o.target = Join(real, name);
    std::free(real);
    o.mode = NewFileMode();
  }
  o.folder = FolderOf(o.target);
  // A trial temporary proves the folder takes new files (permission, a read-only disk). It has
  // no slot, so the ending signals wait until it is gone.
  QuietSignals quiet;
  char trial[PATH_MAX + 1];
  const int fd = CreateTemporary(o.folder, trial);
  if (fd < 0) return Reason(errno);
  close(fd);
  unlink(trial);
  return "";
}

std::string StandardOutputIdentity() {
  struct stat st {};
  return fstat(STDOUT_FILENO, &st) == 0 ? Identity(st) : "";
}

bool SameOutputTarget(const std::string& a, const std::string& b) {
  return a == b;
}

void PrepareStandardOutput() {}

FILE* OpenOutputTemporary(Output& o, std::string* reason) {
  QuietSignals quiet;
  int slot = 0;
  while (slot < TemporarySlots && Temporaries[slot].used)
    ++slot;
  if (slot == TemporarySlots) {
    *reason = "too many files open at once";
    return nullptr;
  }
  const int fd = CreateTemporary(o.folder, Temporaries[slot].path);
  if (fd < 0) {
    *reason = Reason(errno);
    return nullptr;
  }
  Temporaries[slot].used = 1;
  o.slot = slot;
  fchmod(fd, FinishedMode(o, fd));
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *reason = Reason(errno);
    close(fd);
    ReleaseSlot(o);
  }
  return file;
}

std::string PlaceOutputTemporary(Output& o) {
  FILE* file = o.file;
  o.file = nullptr;
  int failure = 0;
  // On the disk before it replaces anything: a crash later leaves the old file or the new.
  if (fsync(fileno(file)) != 0 && errno != EINVAL) failure = errno;
  if (std::fclose(file) != 0 && failure == 0) failure = errno;
  struct stat st {};
  if (failure == 0 && lstat(o.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    ReleaseSlot(o);
    return "it is no longer a regular file";
  }
  QuietSignals quiet;
  if (failure == 0 && rename(Temporaries[o.slot].path, o.target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ReleaseSlot(o);
    return Reason(failure);
  }
  Temporaries[o.slot].used = 0;
  o.slot = -1;
  return "";
}

void DropOutputTemporary(Output& o) {
  std::fclose(o.file);
  o.file = nullptr;
  QuietSignals quiet;
  ReleaseSlot(o);
}

void RemoveOutputTemporaries() {
  for (TemporarySlot& slot : Temporaries)
    if (slot.used) {
      unlink(slot.path);
      slot.used = 0;
    }
}

void InstallOutputSignalHandlers() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Blocked here before any other thread starts, so every thread started later (the drawing
  // worker, a toolkit's) inherits the block and only the waiting thread takes them.
  const sigset_t set = EndingSignalSet();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &set, &saved);
  pthread_t waiter;
  if (pthread_create(&waiter, nullptr, TakeEndingSignals, nullptr) == 0) {
    pthread_detach(waiter);
    return;
  }
  // No thread to spare (a process limit): a handler instead, with the signals unblocked.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_mask = set;
  for (const int signal : EndingSignals)
    sigaction(signal, &action, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}
