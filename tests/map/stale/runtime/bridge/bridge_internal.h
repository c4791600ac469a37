// The bridge's records:
//   run.cpp      s_slice (the run's stop), s_gone (removed)
#pragma once
struct Slice {};
extern Slice s_slice;
