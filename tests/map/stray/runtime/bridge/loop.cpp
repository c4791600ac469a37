/*
 * Defines the bridge's records and a step function that adds a persistent call count to the steps
 * held in s_kept.
 */
#include "runtime/bridge/bridge_internal.h"

namespace bridge {
struct Switches {
  bool on = false;
};
Switches S;
Kept s_kept;
constexpr int kLimit = 4;
const Kept kNone{};
const char* s_stray_name = "loop";
namespace {
struct Ring {
  int at[4];
} s_stray_ring;
long s_stray_count{kLimit};
int add(int a, int b) { return a + b; }
}  // namespace
static_assert(sizeof([](int x) { return x; }) > 0);
int step() {
  static int calls = 0;
  // The count rises before the addition, so with steps at 0 the first call returns 1.
  return add(++calls, s_kept.steps);
}
}  // namespace bridge

uint8_t g_stray_flag = 0;
