// The window contract's promises (window/window.h) as one table of cases, each with one
// expected answer, run against every back end. A back end's runner supplies a driver: how its
// toolkit delivers what a user or the system does to the window. The table needs no test
// framework, so that the browser's runner can use it as the native ones do.
#pragma once

#include <cstdint>
#include <string>

// What a user or the system does to the window, delivered through the toolkit before the call
// returns. Null where the back end has no such thing; the cases that need it are skipped.
struct ContractDriver {
  void (*press)();              // one click on the button
  void (*requestClose)();       // a close request: the close box, Alt+F4, the window manager
  void (*pressFocused)();       // Space on whatever holds the keyboard focus
  void (*destroyFromOutside)(); // the window destroyed by someone other than the program
  // Repaints the window, then reads what it shows at the screen's (x, y) as our pixel (red in
  // the low byte); false when that cannot be read.
  bool (*shownPixel)(int x, int y, uint32_t* pixel);
  std::string (*shownTitle)(); // the title as the window shows it
};

struct ContractOutcome {
  bool skipped;         // the driver lacks what the case needs
  std::string failures; // "" when the promise is kept, else one line per broken expectation
};

struct ContractCase {
  const char* name; // letters only, for a test's name
  ContractOutcome (*run)(const ContractDriver& driver);
};
extern const ContractCase ContractCases[];
extern const int ContractCaseCount;

// Runs case `index` in a fresh window system, stopped again afterwards.
ContractOutcome RunContractCase(int index, const ContractDriver& driver);
