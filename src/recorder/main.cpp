// explosions-record: the demo played on a headless window from a script of button presses,
// writing what the window would have shown (recorder/recorder.h).
#include "files/output.h"
#include "os/os.h"
#include "recorder/recorder.h"

#include <cstdio>

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream's number is never a file's.
  HoldClosedStandardStreams();
  InstallOutOfMemoryHandler("explosions-record", RemoveOutputTemporaries);
  InstallOutputSignalHandlers();
  static GivenOptions given;
  const int early = ReadRecorderOptions(argc, argv, &given);
  if (early >= 0) return early;
  const std::string refusal = PrepareRecording(given);
  if (!refusal.empty()) {
    std::fprintf(stderr, "explosions-record: %s\n", refusal.c_str());
    return BadArguments;
  }
  RecordFrames(argc, argv);
  return FinishRecording();
}
