// Execution-mode policy: names, environment overrides, fall-back reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/bodies/execution_mode.h"

namespace {

// Drives the execution policy the way a user would, through two environment variables, and checks
// the chosen number, the report on stderr and the counters. The fixture unsets both variables and
// resets the runtime's state around each test, since the mode is resolved once and then kept.
// resolve() repeats that reset, sets the variables, asks for the mode with a given default and
// hands back what was printed.
struct Mode : ::testing::Test {
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    unsetenv("HALVEX_EXECUTION_MODE");
    unsetenv("HALVEX_FORCE_FLOOR");
    halvex_execution_reset_for_tests();
  }
  int resolve(const char* mode, const char* floor, int def, std::string* err = nullptr) {
    // Without this reset a second call would return the mode resolved by the first, whatever the
    // variables say now.
    halvex_execution_reset_for_tests();
    // A null argument unsets the variable, which is a different case from setting it to an empty
    // string.
    if (mode) setenv("HALVEX_EXECUTION_MODE", mode, 1); else unsetenv("HALVEX_EXECUTION_MODE");
    if (floor) setenv("HALVEX_FORCE_FLOOR", floor, 1); else unsetenv("HALVEX_FORCE_FLOOR");
    testing::internal::CaptureStderr();
    int m = halvex_execution_mode(def);
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return m;
  }
};

TEST_F(Mode, Resolution) {
  // def is the default handed to the resolver and want the mode it must return. Letter case is
  // ignored in names, and a floor of "1" beats both the name and the default: "force" with default
  // 4 gives 0, while floor "0" leaves it at 2.
  struct Case {
    const char* mode;
    const char* floor;
    int def, want;
  } cases[] = {{"HLE", nullptr, 0, 1},  {"lle", nullptr, 4, 0},   {"Verify", nullptr, 0, 3},
               {"fast", nullptr, 4, 4}, {"force", "0", 0, 2},     {"force", "1", 4, 0},
               {nullptr, nullptr, 3, 3}, {"", nullptr, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "(unset)") + " floor=" + (c.floor ? c.floor : "-"));
    std::string err;
    EXPECT_EQ(resolve(c.mode, c.floor, c.def, &err), c.want);
    // Only the unknown name may be reported as ignored. The empty string also yields the default,
    // but without this message.
    bool ignored = c.mode && std::string(c.mode) == "fast";
    EXPECT_EQ(err.find("ignoring HALVEX_EXECUTION_MODE='fast'") != std::string::npos, ignored) << err;
  }
  std::string err;
  resolve("hle", nullptr, 0, &err);
  EXPECT_NE(err.find("policy=on (default off, from HALVEX_EXECUTION_MODE)"), std::string::npos) << err;
  EXPECT_NE(err.find("optimized=allowed publishes=optimized registered=0"), std::string::npos);
  EXPECT_NE(err.find("every policy runs the faithful floor"), std::string::npos);
  // No reset comes between, so the 1 resolved for "hle" above must survive the change to "off".
  setenv("HALVEX_EXECUTION_MODE", "off", 1);
  EXPECT_EQ(halvex_execution_mode(0), 1) << "resolved once";
}

TEST_F(Mode, Queries) {
  EXPECT_STREQ(halvex_execution_mode_name(2), "force");
  EXPECT_STREQ(halvex_execution_mode_name(9), "off");
  EXPECT_FALSE(halvex_execution_optimized_allowed(0));
  EXPECT_TRUE(halvex_execution_optimized_allowed(9));
  EXPECT_TRUE(halvex_execution_publishes_floor(3));
  EXPECT_FALSE(halvex_execution_publishes_floor(4));
  EXPECT_TRUE(halvex_execution_fallback_is_failure(2));
  EXPECT_FALSE(halvex_execution_fallback_is_failure(1));
}

TEST_F(Mode, FallbacksPrintFirstEightThenEvery256th) {
  testing::internal::CaptureStderr();
  // The first call passes null to get the "(unnamed)" line with total 1.
  for (int i = 0; i < 512; i++) halvex_execution_note_fallback(i == 0 ? nullptr : "x");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(halvex_execution_fallback_count(), 512u);
  size_t lines = 0;
  for (char c : err) lines += c == '\n';
  // Totals 1 to 8 give eight lines, and 256 and 512 one each, which makes ten.
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(err.find("FALLBACK to floor: (unnamed) (total 1)"), std::string::npos);
  EXPECT_EQ(err.find("(total 9)"), std::string::npos);
  EXPECT_NE(err.find("(total 256)"), std::string::npos);

  testing::internal::CaptureStderr();
  halvex_execution_register_optimization("");
  // The empty name above is not counted, so 34 calls leave 33. The printed list ends at index 31
  // while the count goes on.
  for (int i = 0; i < 33; i++) halvex_execution_register_optimization("opt");
  halvex_execution_mode(1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(halvex_execution_optimization_count(), 33u);
  EXPECT_NE(err.find("optimization[31]=opt"), std::string::npos);
  EXPECT_EQ(err.find("optimization[32]"), std::string::npos);
}

}  // namespace
