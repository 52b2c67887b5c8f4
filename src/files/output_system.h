// The system part of the output files. output.cpp keeps the table of outputs, their checks,
// standard output and the error lines; output_posix.cpp and output_win32.cpp each provide the
// operations below, in the order they stand here, with the system's own calls. Only the output
// files include this header.
//
// Each system part keeps the temporaries that exist right now in a fixed table of its own,
// which RemoveOutputTemporaries (output.h) walks from a signal handler on POSIX and from the
// console handler's thread on Windows: an entry is complete before it counts, and it counts
// until its file is gone. InstallOutputSignalHandlers (output.h) is the system part's too.
#pragma once

#include <cstdio>
#include <string>

// A path as the system's calls take it: UTF-8 bytes on POSIX, wide characters on Windows.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// One output, as output.cpp keeps it in its table and hands it to the system part.
struct Output {
  std::string option;    // the option that asked for it, e.g. "--png"
  std::string path;      // as given
  bool standard = false; // "-": standard output
  NativePath target;     // the file written: absolute, every link followed; "-" for standard output
  NativePath folder;     // the folder the target and its temporaries live in
  std::string identity;  // the file's device and number while it exists (standard output's
                         // too), or "": one file under any spelling has one identity
  unsigned mode = 0;     // POSIX: permission bits the finished file gets (unused on Windows)
  long long owner = -1;  // POSIX: an existing target's user and group, kept when the program
  long long group = -1;  // may give them (root); -1 for a new file (unused on Windows)
  FILE* file = nullptr;  // the open temporary or standard output, or null
  int slot = -1;         // the system part's entry for the open temporary, or -1
  int writeErrno = 0;    // the first failed write's errno, or 0
};

// Fills target and folder (and mode) of a file path that is not empty, proving with a trial
// temporary that the folder takes new files: "" when it may be written, else the reason.
std::string ResolveOutputTarget(Output& o);
// The identity of the file standard output is open on, or "" when it has none.
std::string StandardOutputIdentity();
// Whether two resolved targets name one file (on Windows, whatever their letters' case).
bool SameOutputTarget(const NativePath& a, const NativePath& b);
// Makes standard output take the bytes exactly as written (no carriage returns added).
void PrepareStandardOutput();
// Creates an exclusive temporary in the output's folder under an unpredictable name, with an
// entry in the table, and opens it: the stream, or null with *reason set and nothing left.
FILE* OpenOutputTemporary(Output& o, std::string* reason);
// Flushes the open temporary to the disk, closes it and renames it over the target: "" when
// it is in place, else the reason, and the temporary is then removed. o.file ends null.
std::string PlaceOutputTemporary(Output& o);
// Never fails: closes the open temporary and removes it; the target is untouched.
void DropOutputTemporary(Output& o);
