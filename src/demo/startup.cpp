// Start-up and shutdown of the demo: the window, the screen, the sprite set and the first
// explosion, and their release in reverse dependency order.
#include "demo/demo.h"
#include "particles/particles.h"
#include "render/render.h"
#include "sprites/sprites.h"
#include "window/window.h"

namespace {

// A fixed-size window with a title, a window menu with a close box, and a minimise box, centred.
constexpr uint32_t MainWindowFlags =
    WindowTitleBar | WindowSystemMenu | WindowMinimiseBox | WindowCentred;

constexpr int BurstNodes = 3072; // particle nodes made ready at start-up: 6 blocks of 512

} // namespace

// Nothing here tests a result: a window that fails to open leaves no screen, and the frame
// loop then draws into nothing and still runs.
void StartUp(int argc, char** argv) {
  for (int step = 0; step < StartUpStepCount(); ++step)
    RunStartUpStep(step, argc, argv);
}

// The systems and the window; then each image of the sprite set on its own (decoding them is
// most of the start-up's work, so that a page can give each a task of its own); then the
// sprites made from them and the first explosion.
int StartUpStepCount() {
  return SpriteSetSize() + 2;
}

void RunStartUpStep(int step, int argc, char** argv) {
  if (step == 0) {
    Demo = DemoState{};
    StartWindowSystem(argc, argv);
    CreateParticleList();
    // Nodes for about ninety explosions, their memory written now: a burst of presses
    // then takes its nodes without a page fault every few dozen of them.
    ReserveParticleNodes(BurstNodes);
    Wind = WindVector{1, -1};
    StartSpriteSystem();
    StartQuadSystem();
    EnablePngDecoding();
    const intptr_t window = OpenMainWindow(0, 0, 0, 600, 600, MainWindowFlags, "");
    OpenScreenInWindow(window, 0, 0, 600, 580, 0, 0, 0);
    SetControlParent(CurrentWindowHandle());
    AddPushButton(0, 0, 580, 600, 20, "Next Explosion");
    SetFrameCap(1000);
  } else if (step <= SpriteSetSize()) {
    LoadSpriteOfSet(step - 1);
  } else if (step == SpriteSetSize() + 1) {
    MakePaleSmoke();
    CreateSpriteQuads();
    // The generator is not seeded yet: it seeds itself from the tick, so this one explosion
    // differs from run to run.
    SpawnExplosion(30, 30);
  }
}

void ShutDown() {
  FreeAllQuads();
  StopSpriteSystem();
  CloseMainWindow();
  StopWindowSystem();
}

int RunDemo(int argc, char** argv) {
  StartUp(argc, argv);
  RunFrameLoop();
  ShutDown();
  return 0;
}
