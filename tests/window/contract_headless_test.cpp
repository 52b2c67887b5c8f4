// The contract table on the headless back end, driven as the recorder drives it: presses and
// close requests queued by hand. It has no keyboard and no display; the loss of its window is
// reported to the core as a toolkit reports it.
#include "contract_runner.h"

#include "window/core.h"
#include "window/window.h"

const ContractDriver BackEndDriver{
    [] { QueueWindowEvent(EventButton); },
    [] { QueueWindowEvent(EventClose); },
    nullptr,
    MainWindowLost,
    nullptr,
    nullptr,
};

INSTANTIATE_TEST_SUITE_P(Headless, WindowContract, ContractCaseIndices(), ContractCaseName);
