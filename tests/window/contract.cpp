// The window contract's cases. Each starts from the demo's window (600 x 600, the screen in
// its top 580 rows, the button in the 20 below) with nothing queued, and checks one promise.
#include "contract.h"

#include "window/core.h"
#include "window/window.h"

#include <iterator>
#include <vector>

namespace {

// The demo's window flags, used in every open here so a refused open differs from the usual one
// only in when it comes.
constexpr uint32_t DemoFlags =
    WindowTitleBar | WindowSystemMenu | WindowMinimiseBox | WindowCentred;
constexpr int ScreenWidth = 600, ScreenHeight = 580;

// Filled by OpenUsualWindow and reset by RunContractCase after each case. The cases compare
// CurrentWindowHandle against it.
struct UsualWindow {
  intptr_t window; // the open window's handle
  intptr_t button; // its button's
};
UsualWindow Usual{};

// Collects what went wrong, one line each.
struct Check {
  // A case passes when failures stays empty. Each broken promise adds a line, so one run reports
  // every broken promise.
  ContractOutcome outcome{};
  void Expect(bool kept, const std::string& what) {
    if (!kept) outcome.failures += what + "\n";
  }
};

ContractOutcome Skipped() {
  return {true, ""};
}

// Polls until PollWindowEvent returns 0, so the queue is empty afterwards and the next check sees
// only later events.
std::vector<int> Drain() {
  std::vector<int> codes;
  for (int code = PollWindowEvent(); code != 0; code = PollWindowEvent())
    codes.push_back(code);
  return codes;
}

// "button x3, close, button": runs of one code counted, for a readable failure.
std::string Describe(const std::vector<int>& codes) {
  if (codes.empty()) return "nothing";
  std::string text;
  for (size_t i = 0; i < codes.size();) {
    size_t run = 1;
    while (i + run < codes.size() && codes[i + run] == codes[i])
      ++run;
    if (!text.empty()) text += ", ";
    text += codes[i] == EventButton ? "button" : codes[i] == EventClose ? "close" : "other";
    if (run > 1) text += " x" + std::to_string(run);
    i += run;
  }
  return text;
}

// Compares the whole drained sequence, so an extra, missing or reordered event fails. Both lists
// are written into the message.
void ExpectEvents(Check& check, const std::vector<int>& want, const char* when) {
  const std::vector<int> got = Drain();
  check.Expect(got == want,
               std::string(when) + ": polled " + Describe(got) + ", expected " + Describe(want));
}

// Short names for the codes in expected event lists.
constexpr int B = EventButton, C = EventClose;

// A frame whose three bytes differ everywhere, with pure red at (20, 10): swapped or shifted
// channels show.
std::vector<uint32_t> PatternFrame() {
  // Each channel follows a different formula, so they rarely agree. At (1, 2), red is 7, green 6
  // and blue 3, giving 0x030607.
  std::vector<uint32_t> frame(static_cast<size_t>(ScreenWidth) * ScreenHeight);
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x)
      frame[static_cast<size_t>(y) * ScreenWidth + x] =
          (x * 7 & 0xFFu) | (y * 3 & 0xFFu) << 8 | ((x + y) & 0xFFu) << 16;
  // Index 10 * 600 + 20 = 6020: only the low byte is set, so a channel swap or a one-pixel shift
  // shows up.
  frame[10 * ScreenWidth + 20] = 0x000000FFu;
  return frame;
}

ContractOutcome PollWithNothingQueuedReturnsZero(const ContractDriver&) {
  Check check;
  // Two empty polls in a row check that an empty poll queues nothing.
  check.Expect(PollWindowEvent() == 0 && PollWindowEvent() == 0, "a poll returned an event");
  check.Expect(PendingWindowEvents() == 0, "events pending");
  return check.outcome;
}

ContractOutcome EventsComeOutInTheOrderTheyHappened(const ContractDriver& d) {
  Check check;
  d.press();
  d.requestClose();
  d.press();
  ExpectEvents(check, {B, C, B}, "press, close request, press");
  return check.outcome;
}

ContractOutcome StormOfPressesLosesNone(const ContractDriver& d) {
  Check check;
  for (int i = 0; i < 10000; ++i)
    d.press();
  ExpectEvents(check, std::vector<int>(10000, B), "10000 presses");
  return check.outcome;
}

// The program is busy between two polls (drawing a frame, or held in the system's own loop)
// while presses and a close request arrive: the next polls hand out every one, in order.
ContractOutcome PressesWhileNotPollingComeLaterInOrder(const ContractDriver& d) {
  Check check;
  for (int i = 0; i < 3; ++i)
    d.press();
  // The first poll takes one of the three presses; two stay queued ahead of the close request.
  check.Expect(PollWindowEvent() == B, "the first poll did not hand out the first press");
  d.requestClose();
  d.press();
  d.press();
  ExpectEvents(check, {B, B, C, B, B}, "presses and a close request between polls");
  return check.outcome;
}

ContractOutcome CloseRequestLeavesTheWindowOpen(const ContractDriver& d) {
  Check check;
  d.requestClose();
  ExpectEvents(check, {C}, "a close request");
  // After a close request, the window is still the current one and still delivers presses.
  check.Expect(CurrentWindowHandle() == Usual.window, "the window closed itself");
  d.press();
  ExpectEvents(check, {B}, "a press after the close request");
  return check.outcome;
}

ContractOutcome SecondButtonIsRefused(const ContractDriver& d) {
  Check check;
  // Refused both under another number and under the usual number with the demo's own place and
  // label.
  check.Expect(AddPushButton(1, 0, 0, 100, 20, "Other") == 0, "a second button was added");
  check.Expect(AddPushButton(0, 0, 580, 600, 20, "Again") == 0, "the button was added again");
  d.press();
  ExpectEvents(check, {B}, "a press of the first button");
  return check.outcome;
}

ContractOutcome SecondWindowIsRefused(const ContractDriver& d) {
  Check check;
  // Refused whether window 0 or window 1 is asked for, while window 0 is open.
  check.Expect(OpenMainWindow(0, 0, 0, 600, 600, DemoFlags, "") == 0, "a second window opened");
  check.Expect(OpenMainWindow(1, 0, 0, 600, 600, DemoFlags, "") == 0, "window 1 opened");
  check.Expect(CurrentWindowHandle() == Usual.window, "the open window changed");
  d.press();
  ExpectEvents(check, {B}, "a press in the first window");
  return check.outcome;
}

ContractOutcome TitleShowsOnTheOpenWindow(const ContractDriver& d) {
  Check check;
  SetMainWindowTitle(0, "fps: 987 - 991");
  // Titles for window 1 are ignored, so the kept title is still the one set for window 0.
  SetMainWindowTitle(1, "no such window");
  check.Expect(WindowTitle() == "fps: 987 - 991", "the core keeps '" + WindowTitle() + "'");
  // shownTitle is optional in the driver; without it, only the core's kept title is checked.
  if (d.shownTitle != nullptr) {
    const std::string shown = d.shownTitle();
    check.Expect(shown == "fps: 987 - 991", "the window shows '" + shown + "'");
  }
  return check.outcome;
}

ContractOutcome TitleOnNoWindowDoesNothing(const ContractDriver&) {
  Check check;
  SetMainWindowTitle(0, "fps: 60 - 59");
  // Once the window is closed, titles are ignored, nullptr included, and the last one set while it
  // was open stays.
  CloseMainWindow();
  SetMainWindowTitle(0, "after the close");
  SetMainWindowTitle(0, nullptr);
  check.Expect(WindowTitle() == "fps: 60 - 59", "the title became '" + WindowTitle() + "'");
  check.Expect(PollWindowEvent() == 0, "an event was queued");
  return check.outcome;
}

// The caller's buffer is the renderer's back buffer, drawn over right after; the kept copy is
// in the layout the toolkit paints.
ContractOutcome ShownFrameIsKept(const ContractDriver&) {
  // Skipped where the toolkit keeps no pixels.
  if (ToolkitFrameLayout == PixelsNotKept) return Skipped();
  Check check;
  std::vector<uint32_t> buffer = PatternFrame();
  std::vector<uint32_t> pattern(buffer.size());
  // The expected kept frame is the pattern converted to the toolkit's layout before the show.
  ConvertPixels(buffer.data(), buffer.size(), ToolkitFrameLayout, pattern.data());
  ShowScreenImage(buffer.data(), ScreenWidth, ScreenHeight);
  // Scribbles over the caller's buffer after the show: the kept frame has to be a copy taken
  // during ShowScreenImage.
  buffer.assign(buffer.size(), 0x00FFFFFFu);
  const ShownFrame kept = KeptFrame();
  check.Expect(kept.width == ScreenWidth && kept.height == ScreenHeight, "kept size differs");
  check.Expect(kept.pixels != nullptr &&
                   std::vector<uint32_t>(kept.pixels, kept.pixels + pattern.size()) == pattern,
               "the kept frame is not the one shown");
  return check.outcome;
}

ContractOutcome RepaintShowsTheKeptFrame(const ContractDriver& d) {
  if (d.shownPixel == nullptr) return Skipped();
  Check check;
  const std::vector<uint32_t> pattern = PatternFrame();
  std::vector<uint32_t> buffer = pattern;
  ShowScreenImage(buffer.data(), ScreenWidth, ScreenHeight);
  buffer.assign(buffer.size(), 0x00FFFFFFu);
  // Checks the two corners of the screen, the red dot at (20, 10) and the centre.
  for (const auto& [x, y] : {std::pair{0, 0}, {20, 10}, {300, 300}, {599, 579}}) {
    uint32_t shown = 0;
    const uint32_t want = pattern[static_cast<size_t>(y) * ScreenWidth + x];
    const bool read = d.shownPixel(x, y, &shown);
    check.Expect(read && shown == want, "at (" + std::to_string(x) + ", " + std::to_string(y) +
                                            ") the window shows " + std::to_string(shown) +
                                            ", expected " + std::to_string(want));
  }
  return check.outcome;
}

ContractOutcome PresentHookSeesEveryFrame(const ContractDriver&) {
  // Static so the captureless lambda can reach it; reset to 0 each run so that earlier runs do not
  // count.
  static int frames;
  frames = 0;
  SetPresentHook([](const uint32_t*, int width, int height) {
    if (width == ScreenWidth && height == ScreenHeight) ++frames;
  });
  const std::vector<uint32_t> frame = PatternFrame();
  for (int i = 0; i < 3; ++i)
    ShowScreenImage(frame.data(), ScreenWidth, ScreenHeight);
  // Clears the hook so that frames shown in later cases do not reach it.
  SetPresentHook(nullptr);
  Check check;
  check.Expect(frames == 3, std::to_string(frames) + " of 3 frames reached the hook");
  return check.outcome;
}

// Presses made before the close are still handed out; the closes themselves add nothing.
ContractOutcome ClosingTwiceQueuesNothing(const ContractDriver& d) {
  Check check;
  d.press();
  CloseMainWindow();
  // After the first close no window is current, and the second close must add no event.
  check.Expect(CurrentWindowHandle() == 0, "a window is still open");
  CloseMainWindow();
  ExpectEvents(check, {B}, "a press, then two closes");
  return check.outcome;
}

ContractOutcome NoWindowRefusesEverything(const ContractDriver&) {
  Check check;
  CloseMainWindow();
  // Every call below names the window that was just closed, and each must be refused or do
  // nothing.
  SetControlParent(Usual.window);
  check.Expect(AddPushButton(0, 0, 580, 600, 20, "Next Explosion") == 0, "a button was added");
  check.Expect(AttachScreenToWindow(Usual.window, 0, 0, 600, 580) == 0, "a screen attached");
  const std::vector<uint32_t> frame = PatternFrame();
  ShowScreenImage(frame.data(), ScreenWidth, ScreenHeight);
  // A null buffer is also passed to ShowScreenImage, and no frame may be kept afterwards.
  ShowScreenImage(nullptr, ScreenWidth, ScreenHeight);
  DetachScreen();
  check.Expect(KeptFrame().pixels == nullptr, "a frame was kept");
  // A window 0 pixels wide is refused. So is window 1, even with no other window open.
  check.Expect(OpenMainWindow(0, 0, 0, 0, 600, DemoFlags, "") == 0, "a window 0 wide opened");
  check.Expect(OpenMainWindow(1, 0, 0, 600, 600, DemoFlags, "") == 0, "window 1 opened");
  check.Expect(PollWindowEvent() == 0, "an event was queued");
  return check.outcome;
}

ContractOutcome WindowDestroyedFromOutsideAsksToEnd(const ContractDriver& d) {
  if (d.destroyFromOutside == nullptr) return Skipped();
  Check check;
  SetMainWindowTitle(0, "fps: 1 - 1");
  d.press();
  // Destroying the window from outside queues a close after the earlier press and leaves no
  // current window.
  d.destroyFromOutside();
  ExpectEvents(check, {B, C}, "a press, then the window destroyed");
  check.Expect(CurrentWindowHandle() == 0, "the lost window is still current");
  SetMainWindowTitle(0, "fps: 2 - 2");
  // The title stays the last one set before the window was lost.
  check.Expect(WindowTitle() == "fps: 1 - 1", "the lost window took a title");
  const std::vector<uint32_t> frame = PatternFrame();
  ShowScreenImage(frame.data(), ScreenWidth, ScreenHeight);
  CloseMainWindow();
  // Closing a window that is already gone queues nothing.
  ExpectEvents(check, {}, "closing the lost window");
  return check.outcome;
}

ContractOutcome ButtonHasTheFocusFromTheStart(const ContractDriver& d) {
  // pressFocused is optional in the driver; without it, the case is skipped.
  if (d.pressFocused == nullptr) return Skipped();
  Check check;
  d.pressFocused();
  ExpectEvents(check, {B}, "Space right after the window opened");
  return check.outcome;
}

ContractOutcome StopThenStartIsAFirstStart(const ContractDriver& d) {
  Check check;
  SetMainWindowTitle(0, "fps: 5 - 5");
  const std::vector<uint32_t> frame = PatternFrame();
  ShowScreenImage(frame.data(), ScreenWidth, ScreenHeight);
  d.press();
  d.press();
  // A stop followed by a start must forget the queue, the window, the title and the kept frame.
  StopWindowSystem();
  StartWindowSystem(0, nullptr);
  check.Expect(PendingWindowEvents() == 0 && PollWindowEvent() == 0, "events survived");
  check.Expect(CurrentWindowHandle() == 0, "a window survived");
  check.Expect(WindowTitle().empty(), "the title survived");
  check.Expect(KeptFrame().pixels == nullptr, "the frame survived");
  // Reopens a window and its button, with no screen attached, so the final press has somewhere to
  // land. Usual.window points at the new window.
  Usual.window = OpenMainWindow(0, 0, 0, 600, 600, DemoFlags, "");
  check.Expect(Usual.window != 0, "no window opened after the restart");
  SetControlParent(Usual.window);
  check.Expect(AddPushButton(0, 0, 580, 600, 20, "Next Explosion") != 0, "no button");
  d.press();
  ExpectEvents(check, {B}, "a press after the restart");
  return check.outcome;
}

// The demo's own order: the window, its screen, then the button.
bool OpenUsualWindow() {
  Usual.window = OpenMainWindow(0, 0, 0, 600, 600, DemoFlags, "");
  // Fails unless the screen attaches with exactly 1; the button is added only after that.
  if (Usual.window == 0 || AttachScreenToWindow(Usual.window, 0, 0, ScreenWidth, ScreenHeight) != 1)
    return false;
  SetControlParent(CurrentWindowHandle());
  Usual.button = AddPushButton(0, 0, 580, 600, 20, "Next Explosion");
  // Empties whatever opening the window queued, so each case starts with nothing queued.
  Drain();
  return Usual.button != 0;
}

} // namespace

// Cases are run by their index in this table; each name is shown next to its result.
const ContractCase ContractCases[] = {
    {"PollWithNothingQueuedReturnsZero", PollWithNothingQueuedReturnsZero},
    {"EventsComeOutInTheOrderTheyHappened", EventsComeOutInTheOrderTheyHappened},
    {"StormOfPressesLosesNone", StormOfPressesLosesNone},
    {"PressesWhileNotPollingComeLaterInOrder", PressesWhileNotPollingComeLaterInOrder},
    {"CloseRequestLeavesTheWindowOpen", CloseRequestLeavesTheWindowOpen},
    {"SecondButtonIsRefused", SecondButtonIsRefused},
    {"SecondWindowIsRefused", SecondWindowIsRefused},
    {"TitleShowsOnTheOpenWindow", TitleShowsOnTheOpenWindow},
    {"TitleOnNoWindowDoesNothing", TitleOnNoWindowDoesNothing},
    {"ShownFrameIsKept", ShownFrameIsKept},
    {"RepaintShowsTheKeptFrame", RepaintShowsTheKeptFrame},
    {"PresentHookSeesEveryFrame", PresentHookSeesEveryFrame},
    {"ClosingTwiceQueuesNothing", ClosingTwiceQueuesNothing},
    {"NoWindowRefusesEverything", NoWindowRefusesEverything},
    {"WindowDestroyedFromOutsideAsksToEnd", WindowDestroyedFromOutsideAsksToEnd},
    {"ButtonHasTheFocusFromTheStart", ButtonHasTheFocusFromTheStart},
    {"StopThenStartIsAFirstStart", StopThenStartIsAFirstStart},
};
const int ContractCaseCount = static_cast<int>(std::size(ContractCases));

// Each case runs between its own start and stop of the window system. Close and stop run even when
// the case fails, and Usual is cleared. An index out of range is a failure, not a skip.
ContractOutcome RunContractCase(int index, const ContractDriver& driver) {
  if (index < 0 || index >= ContractCaseCount) return {false, "no such case\n"};
  StartWindowSystem(0, nullptr);
  ContractOutcome outcome{false, "the demo's window did not open\n"};
  // If the demo's window does not open, the case is not run and the outcome keeps the open-failure
  // message.
  if (OpenUsualWindow()) outcome = ContractCases[index].run(driver);
  CloseMainWindow();
  StopWindowSystem();
  Usual = UsualWindow{};
  return outcome;
}
