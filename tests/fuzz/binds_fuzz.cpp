// Fuzz entry: the controller binding files of the other consoles' front
// ends (pad profiles of PlayStation, N64 and SNES, the shared keyboard
// file) on arbitrary contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/lantrel_keybinds.h"
#include "launcher/consoles/console_pads.h"
#include "launcher/pad_binds.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
// Set once by LLVMFuzzerInitialize and reused for every input, whose bytes overwrite the same two
// files in it.
std::string g_dir;
using fuzzutil::write_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("binds");
  fuzzutil::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PadBindsSpec* specs[] = {&kPsxPadSpec, &kN64PadSpec, &kSnesPadSpec};
  std::string path = g_dir + "/pads.ini";
  for (const PadBindsSpec* spec : specs) {
    // All three specs share one path, so each pass rewrites the raw input and resets the stores
    // before init; whatever the previous spec left there cannot carry over.
    write_file(path, data, size);
    ltl_pad_binds_reset_stores_for_tests();
    ltl_pad_binds_init(spec, path.c_str());
    int n = ltl_pad_binds_known_count(spec, path.c_str());
    // At most eight pads are queried, which bounds the work per input however many the file
    // yields.
    for (int i = 0; i < n && i < 8; i++) {
      char guid[64], name[128];
      guid[0] = name[0] = 0;
      if (ltl_pad_binds_known_at(spec, path.c_str(), i, guid, sizeof guid, name, sizeof name)) {
        // The search stops at the array's size, so a missing terminator aborts here, before guid
        // is passed on as a C string.
        if (!memchr(guid, 0, sizeof guid) || !memchr(name, 0, sizeof name)) abort();
        char label[64];
        ltl_pad_binds_label(spec, path.c_str(), guid, 0, label, sizeof label);
        if (!memchr(label, 0, sizeof label)) abort();
        (void)ltl_pad_binds_deadzone(spec, path.c_str(), guid);
      }
    }
  }
  ltl_pad_binds_reset_stores_for_tests();
  std::string keys = g_dir + "/keybinds.ini";
  write_file(keys, data, size);
  lantrel_keybinds_init(keys.c_str());
  // Resets both players, numbered from 1, on top of whatever the input made init load.
  for (int p = 1; p <= 2; p++) lantrel_keybinds_reset_player(p);
  return 0;
}
