// The demo: one window, one button, explosions until the window is closed.
#include "demo/demo.h"
#include "files/output.h"
#include "os/os.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
  const std::string text = "explosionCount: " + std::to_string(Shell.ExplosionCount) + "\n";
  if (!WriteOutput(output, text.data(), text.size(), &error) || !FinishOutput(output, &error)) {
    AbandonOutput(output);
    std::fprintf(stderr, "explosions: %s\n", error.c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  InstallOutOfMemoryHandler("explosions", RemoveOutputTemporaries);
  const int report = StartReport();
  if (report == 0 && std::getenv("EXPLOSIONS_REPORT") != nullptr) return 2;
  const int code = RunDemo(argc, argv);
  if (code == 0 && report != 0 && !WriteReport(report)) return 1;
  return code;
}
