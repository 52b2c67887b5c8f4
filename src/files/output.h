// Output files of the recorder: every path is checked before the first frame, and every file
// is written whole into a private temporary in the target's folder and renamed into place, so
// a run never replaces what it was not asked to write and never leaves half a file behind.
//
// The rules for a path:
// - "-" is standard output, where the option allows it; elsewhere it is refused.
// - An existing folder, an existing file that is not a regular file (a device, a pipe, a
//   socket), an existing file without write permission, and a path given twice (after
//   symbolic links are followed) are refused.
// - A symbolic link is followed: its final target is what gets written, and the link stays.
//   A link that leads nowhere is refused.
// - The temporary is created exclusively (never through a link) under an unpredictable name,
//   written, flushed to the disk, checked, and renamed over the target; an existing target
//   keeps its permission bits, a new one gets those the umask allows. Run as root, the new
//   file keeps the old one's owner and group; the set-user-id and set-group-id bits are kept
//   only for the owner and group the old file had, never carried to a new one.
// - A file with more than one hard link is refused: a new file under one of its names would
//   part it from the others.
// - SIGHUP, SIGINT, SIGQUIT and SIGTERM remove every temporary and then end the program by
//   that signal; every thread but one of the files' own blocks them.
// Every error is one line: "OPTION: cannot write PATH: REASON", REASON being the system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Checks a path for an option and registers it: returns its output number (1 or more), or 0
// with *error set. Refuses a path another registered output already writes.
int AddOutput(const char* option, const std::string& path, bool allowStandardOutput,
              std::string* error);
// Checks a path as AddOutput does, without registering it: "" when it may be written.
std::string CheckOutputPath(const char* option, const std::string& path, bool allowStandardOutput);
// Starts writing an output: a fresh temporary (or standard output), or null with *error set.
FILE* BeginOutput(int output, std::string* error);
// Writes bytes to a started output: false with *error set when they did not all go out.
bool WriteOutput(int output, const void* data, size_t size, std::string* error);
// Replaces bytes already written to a started file (not standard output) at an offset from its
// start, and goes back to its end: false with *error set when that failed.
bool RewriteOutput(int output, uint64_t offset, const void* data, size_t size, std::string* error);
// Flushes, checks and closes the output, and renames the temporary into place: false with
// *error set when anything failed, and the temporary is then removed.
bool FinishOutput(int output, std::string* error);
// Drops a started output: the temporary is closed and removed; the target is untouched.
void AbandonOutput(int output);
// "OPTION: cannot write PATH: REASON" for an output, for errors found while writing it.
std::string OutputError(int output, const std::string& reason);
// The path an output was given as, and whether it is standard output.
const std::string& OutputPath(int output);
bool IsStandardOutput(int output);
// Drops every output (abandoning started ones) and forgets them; numbers start again at 1.
void ResetOutputs();
// Removes every temporary now; safe in a signal handler and in an out-of-memory handler.
void RemoveOutputTemporaries();
// SIGHUP, SIGINT, SIGQUIT and SIGTERM remove the temporaries and end the program by the same
// signal: they are blocked in the calling thread, and so in every thread started after it, and
// taken by a thread of their own. SIGPIPE and SIGXFSZ are ignored so that a closed pipe or a
// file size limit is a write error. Call before any other thread starts.
void InstallOutputSignalHandlers();
// Flushes standard output and standard error: false when either has failed to take all that
// was written to it (a full disk, a closed descriptor).
bool StandardStreamsWritten();
