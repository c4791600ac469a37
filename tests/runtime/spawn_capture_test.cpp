// Helper programs started without a shell: output, status, missing program.
#include <gtest/gtest.h>

#include <string>

#include "runtime/rom/spawn_capture.h"

namespace {

TEST(SpawnCapture, OutputStatusAndMissingProgram) {
  std::string out;
  const char* const ok[] = {"sh", "-c", "printf 'a b\\n'; echo \"$0\" >&2; exit 3", "x;y", nullptr};
  EXPECT_EQ(spawn_capture(ok, &out), 3);
  EXPECT_EQ(out, "a b\n");  // standard output only; "$0" is the literal argument
  out.clear();
  const char* const missing[] = {"halvex-no-such-program", nullptr};
  EXPECT_EQ(spawn_capture(missing, &out), 127);
  EXPECT_EQ(out, "");
  const char* const empty[] = {nullptr};
  EXPECT_EQ(spawn_capture(empty, &out), 127);
}

}  // namespace
