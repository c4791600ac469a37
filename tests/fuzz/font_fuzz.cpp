// Fuzz entry: the launcher's font check on arbitrary bytes. Every input is
// accepted or refused, never a crash; a font it accepts is then built into
// a GUI font atlas, which must succeed without reading past the bytes. The
// seeds named usable_* pass the check (so the atlas half runs from the
// start); those named refused_* must stay refused (tests/launcher/ui
// checks both).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui.h>

#include "launcher/ui/font_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  if (!launcher_font_bytes_usable(data, size, &why)) {
    if (why.empty()) abort();  // a refusal always names its reason
    return 0;
  }
  ImFontAtlas atlas;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x2190, 0x21FF, 0};
  atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(data), static_cast<int>(size), 13.0f, &cfg, kRanges);
  atlas.Build();
  return 0;
}
