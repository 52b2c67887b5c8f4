// The contract table in the browser (contract.html): the web back end driven through the page,
// with real DOM clicks on the button, Space as the button's own click when it holds the focus,
// and the canvas read back (contract_library.js). The page's only close request is its
// script's, queued as the press script queues it; nothing outside the page can destroy it.
// The outcome of each case goes to window.explosionsContract for tests/web/page.test.mjs, and
// to the console.
#include "contract.h"

#include "window/core.h"
#include "window/window.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
void contract_press();
void contract_press_focused();
int contract_shown_pixel(int x, int y);
char* contract_title(); // the caller frees it
void contract_report(const char* name, int skipped, const char* failures);
void contract_done();
}

namespace {

void RequestClose() {
  QueueWindowEvent(EventClose);
}

bool ShownPixel(int x, int y, uint32_t* pixel) {
  const int rgb = contract_shown_pixel(x, y);
  if (rgb < 0) return false;
  *pixel = static_cast<uint32_t>(rgb);
  return true;
}

std::string ShownTitle() {
  char* title = contract_title();
  const std::string text = title != nullptr ? title : "";
  std::free(title);
  return text;
}

const ContractDriver PageDriver{contract_press, RequestClose, contract_press_focused,
                                nullptr,        ShownPixel,   ShownTitle};

} // namespace

int main() {
  for (int i = 0; i < ContractCaseCount; ++i) {
    const ContractOutcome outcome = RunContractCase(i, PageDriver);
    const char* verdict = outcome.skipped            ? "skipped"
                          : outcome.failures.empty() ? "kept"
                                                     : "BROKEN";
    std::printf("%s: %s\n%s", ContractCases[i].name, verdict, outcome.failures.c_str());
    contract_report(ContractCases[i].name, outcome.skipped ? 1 : 0, outcome.failures.c_str());
  }
  contract_done();
  return 0;
}
