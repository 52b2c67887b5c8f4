// The demo: one window, one button, explosions until the window is closed. Its command line
// takes --help and --version, answered without opening a window, and nothing else.
#include "demo/demo.h"
#include "files/output.h"
#include "os/os.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int RunFailed = 1;    // the report could not be written, or standard output failed
constexpr int BadArguments = 2; // refused before the window opened

constexpr const char* Help =
    "Usage: explosions [--help | --version]\n"
    "Opens a window where particle explosions play out on a scorched field; every press of\n"
    "its Next Explosion button adds one. Close the window to quit.\n"
    "\n"
    "Options:\n"
    "  --help     print this and exit\n"
    "  --version  print the program's version and exit\n"
    "\n"
    "Environment:\n"
    "  EXPLOSIONS_REPORT=FILE  when the window is closed, write 'explosionCount: N' (the\n"
    "                          presses handled) to FILE, or to standard output for -\n"
    "\n"
    "Exit status:\n"
    "  0  the window was closed (or --help or --version printed)\n"
    "  1  no usable display, the display connection broke, the toolkit could not start a\n"
    "     thread, memory ran out, or the report or standard output could not be written\n"
    "  2  an argument other than --help or --version, or an EXPLOSIONS_REPORT file that\n"
    "     cannot be written (refused before the window opens)\n";

// A program without a console (Windows) prints into the console it was started from, if any,
// when its standard output goes nowhere.
void UseParentConsole() {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    (void)std::freopen("CONOUT$", "w", stdout);
    (void)std::freopen("CONOUT$", "w", stderr);
  }
#endif
}

// --help and --version print and end the program, any other argument is refused: the exit
// code, or -1 when the demo runs.
int AnswerCommandLine(int argc, char** argv) {
  if (argc <= 1) return -1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "--version") continue;
    if (argument.size() > 1 && argument[0] == '-')
      std::fprintf(stderr, "explosions: unknown option %s (explosions --help lists them)\n",
                   argument.substr(0, argument.find('=')).c_str());
    else
      std::fprintf(stderr, "explosions: '%s' is not an option; the demo takes no files\n",
                   argument.c_str());
    return BadArguments;
  }
  if (std::string(argv[1]) == "--help")
    std::fputs(Help, stdout);
  else
    std::fputs("explosions " EXPLOSIONS_VERSION "\n", stdout);
  return StandardStreamsWritten() ? 0 : RunFailed;
}

// With EXPLOSIONS_REPORT=FILE (or - for standard output), the demo writes at its end how many
// button presses it handled, so that a test can count them without looking at the screen. The
// file is checked before the window opens and written as safely as the recorder's outputs.
int StartReport() {
  const char* path = std::getenv("EXPLOSIONS_REPORT");
  if (path == nullptr) return 0;
  std::string error;
  const int output = AddOutput("EXPLOSIONS_REPORT", path, true, &error);
  if (output == 0) std::fprintf(stderr, "explosions: %s\n", error.c_str());
  return output;
}

bool WriteReport(int output) {
  std::string error;
  if (BeginOutput(output, &error) == nullptr) {
    std::fprintf(stderr, "explosions: %s\n", error.c_str());
    return false;
  }
  const std::string text = "explosionCount: " + std::to_string(Demo.ExplosionCount) + "\n";
  if (!WriteOutput(output, text.data(), text.size(), &error) || !FinishOutput(output, &error)) {
    AbandonOutput(output);
    std::fprintf(stderr, "explosions: %s\n", error.c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  // The console comes first: it is found by a missing output handle, which holding the closed
  // streams would fill. Nothing else opens a file before the streams are held.
  if (argc > 1) UseParentConsole();
  HoldClosedStandardStreams();
  InstallOutOfMemoryHandler("explosions", RemoveOutputTemporaries);
  const int answered = AnswerCommandLine(argc, argv);
  if (answered >= 0) return answered;
  const int report = StartReport();
  if (report == 0 && std::getenv("EXPLOSIONS_REPORT") != nullptr) return BadArguments;
  const int code = RunDemo(argc, argv);
  if (code == 0 && report != 0 && !WriteReport(report)) return RunFailed;
  return code;
}
