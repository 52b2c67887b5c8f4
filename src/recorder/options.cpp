// The recorder's options: the session's table (demo/script_options.cpp) read with the
// recorder's rows, and the answers that end the program before a run: --help, --version, the
// documentation's forms, the usage, and refusals. help.cpp prints the same table as --help,
// the README's table and the manual.
#include "files/output.h"
#include "recorder/recorder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>

namespace {

// A console that only this program uses was opened for it, as when it is started from the
// file manager: it would close with the program, before anyone could read the usage. There the
// usage waits for Enter.
void HoldOwnConsole() {
#ifdef _WIN32
  DWORD processes[2];
  DWORD mode = 0;
  if (GetConsoleProcessList(processes, 2) != 1 ||
      !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
    return;
  std::fputs("Press Enter to close this window.\n", stderr);
  (void)std::getchar();
#endif
}

// Prints text to a stream: the exit code, 1 when the stream did not take it all.
int Say(FILE* stream, const std::string& text, int code) {
  std::fputs(text.c_str(), stream);
  return StandardStreamsWritten() ? code : RunFailed;
}

} // namespace

int ReadRecorderOptions(int argc, const char* const* argv, GivenOptions* given) {
  if (argc == 2 && std::string(argv[1]) == "--help-markdown")
    return Say(stdout, RecorderMarkdown(), 0);
  if (argc == 2 && std::string(argv[1]) == "--help-man") return Say(stdout, RecorderManual(), 0);
  if (argc <= 1) {
    const int code = Say(stderr, RecorderUsage(), BadArguments);
    HoldOwnConsole();
    return code;
  }
  const std::string refusal = ReadSessionOptions(argc, argv, TakenByRecorder, given);
  if (!refusal.empty()) return Say(stderr, "explosions-record: " + refusal + "\n", BadArguments);
  if (given->count[OptHelp] > 0) return Say(stdout, RecorderHelp(), 0);
  if (given->count[OptVersion] > 0)
    return Say(stdout, "explosions-record " EXPLOSIONS_VERSION "\n", 0);
  return -1;
}
