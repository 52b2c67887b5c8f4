// The contract table as GoogleTest cases, one test per case: included by one source of each
// back end's runner, which defines the driver and instantiates the cases under its back end's
// name:
//   INSTANTIATE_TEST_SUITE_P(Qt, WindowContract, ContractCaseIndices(), ContractCaseName);
#pragma once

#include "contract.h"

#include <gtest/gtest.h>

#include <string>

extern const ContractDriver BackEndDriver; // how this back end's toolkit is driven

class WindowContract : public ::testing::TestWithParam<int> {};

TEST_P(WindowContract, Holds) {
  const ContractOutcome outcome = RunContractCase(GetParam(), BackEndDriver);
  if (outcome.skipped) GTEST_SKIP() << "this back end cannot do what the case needs";
  EXPECT_EQ(outcome.failures, "");
}

inline std::string ContractCaseName(const ::testing::TestParamInfo<int>& param) {
  return ContractCases[param.param].name;
}

inline auto ContractCaseIndices() {
  return ::testing::Range(0, ContractCaseCount);
}
