// The bridge's records:
//   loop.cpp     s_kept (the loop's record), S (the switches)
#pragma once
#include <cstdint>
struct Kept {
  int steps = 0;
};
extern Kept s_kept;
extern uint8_t g_stray_flag;
