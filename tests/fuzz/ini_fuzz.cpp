// Fuzz entry: "config.ini" and "keybinds.ini" readers and the key writer on
// arbitrary file contents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "launcher/keybinds.h"
#include "launcher/launcher_settings.h"
#include "tests/fuzz/fuzz_util.h"

namespace {
std::string g_dir;
std::string g_cfg;
std::string g_keys;
using fuzzutil::write_file;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzzutil::temp_dir("ini");
  g_cfg = g_dir + "/config.ini";
  g_keys = g_dir + "/keybinds.ini";
  fuzzutil::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_file(g_cfg, data, size);
  LauncherSettingsGates gates{"SUPER NINTENDO", g_cfg.c_str(), 1, 1, 1, 1, 1, 1, 1, 1};
  LauncherSettings s;
  memset(&s, 0, sizeof s);
  launcher_settings_load_gates(&s, &gates);
  // String fields always stay terminated inside their arrays.
  if (!memchr(s.Guid[0], 0, sizeof s.Guid[0]) || !memchr(s.Shader, 0, sizeof s.Shader)) abort();

  snprintf(g_config_path, sizeof g_config_path, "%s", g_cfg.c_str());
  int v = 0;
  char text[128];
  ini_read_int("Graphics", "WindowScale", &v);
  if (ini_read_string("Controller", "GuidP1", text) && !memchr(text, 0, sizeof text)) abort();

  // The writer keeps every other line; LF, CR LF and a lone CR all end one,
  // so what it writes holds no CR at all.
  const LauncherIniKv kvs[] = {{"Sound", "Volume", "42"}, {"Graphics", "WindowScale", "2"}};
  if (launcher_ini_kv_write_many(g_cfg.c_str(), kvs, 2)) {
    FILE* f = fopen(g_cfg.c_str(), "rb");
    if (!f) abort();
    int c;
    while ((c = fgetc(f)) != EOF)
      if (c == '\r') abort();
    fclose(f);
    LauncherSettings t;
    memset(&t, 0, sizeof t);
    launcher_settings_load_gates(&t, &gates);
  }

  write_file(g_keys, data, size);
  keybinds_init(g_keys.c_str());
  keybinds_reset_player(1);
  keybinds_reset_player(2);
  return 0;
}
