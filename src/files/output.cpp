// Output files: checked up front, written through exclusive temporaries, renamed into place.
// This file keeps what every system shares: the table of outputs, standard output, the rules
// that need no system call and the error lines. The system part (output_system.h) resolves
// paths and handles the temporaries.
#include "files/output.h"

#include "files/output_system.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::vector<Output> Outputs; // output n is Outputs[n - 1]

// Returns null when there is no output n.
Output* Find(int output) {
  if (output < 1 || output > static_cast<int>(Outputs.size())) return nullptr;
  return &Outputs[output - 1];
}

std::string Reason(int error) {
  return std::strerror(error);
}

// A fresh record for a path, checked: *reason is "" when the path may be written.
Output Checked(const char* option, const std::string& path, bool allowStandardOutput,
               std::string* reason) {
  Output o;
  o.option = option;
  o.path = path;
  o.standard = path == "-";
  if (o.standard) {
    o.target.assign(1, '-');
    o.identity = StandardOutputIdentity();
    *reason = allowStandardOutput ? "" : "standard output ('-') is not allowed here";
  } else if (path.empty()) {
    *reason = "the path is empty";
  } else {
    *reason = ResolveOutputTarget(o);
  }
  return o;
}

// Two outputs write one file when their targets are one path, or when the file one of them
// reaches is the other's: "-" and a path to the file standard output is open on, or two links.
bool SameFile(const Output& a, const Output& b) {
  return SameOutputTarget(a.target, b.target) || (!a.identity.empty() && a.identity == b.identity);
}

std::string ErrorLine(const Output& o, const std::string& reason) {
  return o.option + ": cannot write " + (o.standard ? std::string("standard output") : o.path) +
         ": " + reason;
}

} // namespace

std::string CheckOutputPath(const char* option, const std::string& path, bool allowStandardOutput) {
  std::string reason;
  const Output o = Checked(option, path, allowStandardOutput, &reason);
  return reason.empty() ? "" : ErrorLine(o, reason);
}

int AddOutput(const char* option, const std::string& path, bool allowStandardOutput,
              std::string* error) {
  std::string reason;
  const Output o = Checked(option, path, allowStandardOutput, &reason);
  for (const Output& other : Outputs)
    if (reason.empty() && SameFile(other, o))
      reason = "also written by " + other.option + " " + other.path;
  if (!reason.empty()) {
    *error = ErrorLine(o, reason);
    return 0;
  }
  Outputs.push_back(o);
  return static_cast<int>(Outputs.size());
}

FILE* BeginOutput(int output, std::string* error) {
  Output* o = Find(output);
  if (o == nullptr) {
    *error = "no such output";
    return nullptr;
  }
  AbandonOutput(output);
  o->writeErrno = 0;
  if (o->standard) {
    PrepareStandardOutput();
    return o->file = stdout;
  }
  std::string reason;
  o->file = OpenOutputTemporary(*o, &reason);
  if (o->file == nullptr) *error = ErrorLine(*o, reason);
  return o->file;
}

bool WriteOutput(int output, const void* data, size_t size, std::string* error) {
  Output* o = Find(output);
  if (o == nullptr || o->file == nullptr) {
    *error = "no such output";
    return false;
  }
  if (size == 0 || std::fwrite(data, 1, size, o->file) == size) return true;
  if (o->writeErrno == 0) o->writeErrno = errno != 0 ? errno : EIO;
  *error = ErrorLine(*o, Reason(o->writeErrno));
  return false;
}

bool RewriteOutput(int output, uint64_t offset, const void* data, size_t size, std::string* error) {
  Output* o = Find(output);
  if (o == nullptr || o->file == nullptr || o->standard) {
    *error = "no such output";
    return false;
  }
  if (o->writeErrno == 0) {
    errno = 0;
    const bool done = std::fflush(o->file) == 0 &&
                      std::fseek(o->file, static_cast<long>(offset), SEEK_SET) == 0 &&
                      std::fwrite(data, 1, size, o->file) == size &&
                      std::fseek(o->file, 0, SEEK_END) == 0;
    if (!done) o->writeErrno = errno != 0 ? errno : EIO;
  }
  if (o->writeErrno == 0) return true;
  *error = ErrorLine(*o, Reason(o->writeErrno));
  return false;
}

bool FinishOutput(int output, std::string* error) {
  Output* o = Find(output);
  if (o == nullptr || o->file == nullptr) {
    *error = "no such output";
    return false;
  }
  errno = 0;
  int failure = std::fflush(o->file) != 0 || std::ferror(o->file) ? (errno != 0 ? errno : EIO) : 0;
  // The first failed write says best what went wrong; the flush may only repeat it.
  if (o->writeErrno != 0) failure = o->writeErrno;
  std::string reason = failure != 0 ? Reason(failure) : "";
  if (o->standard) {
    std::clearerr(o->file);
    o->file = nullptr;
  } else if (!reason.empty()) {
    DropOutputTemporary(*o);
  } else {
    reason = PlaceOutputTemporary(*o);
  }
  if (!reason.empty()) *error = ErrorLine(*o, reason);
  return reason.empty();
}

void AbandonOutput(int output) {
  Output* o = Find(output);
  if (o == nullptr || o->file == nullptr) return;
  if (o->standard) {
    std::fflush(o->file);
    o->file = nullptr;
    return;
  }
  DropOutputTemporary(*o);
}

std::string OutputError(int output, const std::string& reason) {
  const Output* o = Find(output);
  return o == nullptr ? reason : ErrorLine(*o, reason);
}

const std::string& OutputPath(int output) {
  static const std::string none;
  const Output* o = Find(output);
  return o == nullptr ? none : o->path;
}

bool IsStandardOutput(int output) {
  const Output* o = Find(output);
  return o != nullptr && o->standard;
}

void ResetOutputs() {
  for (int n = 1; n <= static_cast<int>(Outputs.size()); ++n)
    AbandonOutput(n);
  Outputs.clear();
}

bool StandardStreamsWritten() {
  const bool out = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const bool err = std::fflush(stderr) == 0 && !std::ferror(stderr);
  return out && err;
}
