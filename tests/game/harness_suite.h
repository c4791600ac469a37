// A test suite whose tests run in one harness of its own: the suite's
// SetUpTestSuite loads it with an image and rows, and it is unloaded after
// the suite's last test.
#pragma once
#include <gtest/gtest.h>

#include "game/check/harness.h"

template <class Suite>
class HarnessSuite : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { h().Unload(); }
  static b00test::Harness& h() {
    static b00test::Harness harness;
    return harness;
  }
};
