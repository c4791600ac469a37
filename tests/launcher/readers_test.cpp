// Every reader of the program and the launcher, handed a FIFO, a folder,
// /dev/zero and a huge sparse file where its file belongs: each must end
// within a few seconds (a FIFO must not block its open or read, /dev/zero
// must not be read without end, a huge file must not be read whole).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/keybinds.h"
#include "launcher/launcher_jobs.h"
#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/netplay/moderation.h"
#include "launcher/netplay/netplay_ops.h"
#include "launcher/consoles/console_pads.h"
#include "launcher/pad_binds.h"
#include "launcher/setup/toolchain_pin.h"
#include "launcher/ui/launcher_ui.h"
#include "overlay/snes_savestate_menu.h"
#include "base/env.h"
#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/report/crash_report.h"
#include "runtime/state/snapshot.h"
#include "runtime/state/battery_ram.h"
#include "snes/audio/msu1.h"
#include "snes/chips/cx4.h"
#include "snes/chips/dsp1.h"
#include "snes/snes.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace fs = std::filesystem;

namespace {

// A reader: the file name it reads inside `dir` and the call that reads it.
struct Reader {
  const char* name;
  // Some readers get only the folder or a base path and build the name themselves, so this must
  // match the name they look for, or the special file is never opened.
  const char* file;  // relative to the folder
  std::function<void(const fs::path& dir, const fs::path& file)> read;
};

// One way to put something other than a normal file at a path. The parent folder must exist
// already.
struct Kind {
  const char* name;
  std::function<void(const fs::path&)> make;
};

// Runs `fn` in a child process; true when it ended within `bound`.
bool ends_within(const std::function<void()>& fn, std::chrono::seconds bound, int* status) {
  // Unflushed output would be copied into the child and written a second time when freopen closes
  // the old streams there.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    alarm(60);  // never outlive the test by much
    fn();
    // Leaves without running destructors or exit handlers. Returning would let the child carry on
    // with the test and delete the temporary folder the parent still uses.
    _exit(0);
  }
  // A failed fork counts as not ended, and *status is left alone; it is set only when the result
  // is true.
  if (pid < 0) return false;
  auto start = std::chrono::steady_clock::now();
  int st = 0;
  for (;;) {
    // WNOHANG returns 0 while the child still runs, so the loop can watch the clock between polls.
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() - start > bound) {
      // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows soon returns and
      // leaves no zombie.
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *status = st;
  return true;
}

void run_romrun(const std::string& args) {
  std::string cmd = std::string(HALVEX_BIN_DIR) + "/romrun " + args + " >/dev/null 2>&1";
  // Only a failure to start the shell counts. A non-zero exit of romrun is fine, because refusing
  // the file is a valid way to end.
  if (std::system(cmd.c_str()) < 0) _exit(126);
}

LauncherModel* password_model(const fs::path& dir, const fs::path& file, bool record) {
  // Never freed: the model is used only in a child process that exits right after the read.
  LauncherModel* m = new LauncherModel();
  // Static because the model keeps a bare pointer to the text after this function returns. A
  // second call in the same process would change the path under the first model.
  static std::string path;
  path = file.string();
  (void)dir;
  if (record)
    launcher_consoles_state(m)->password_save_file = path.c_str();
  else
    launcher_consoles_state(m)->password_file = path.c_str();
  return m;
}

TEST(Readers, NoReaderBlocksOrReadsWithoutEnd) {
  testkit::TempDir tmp;
  const fs::path rom = testkit::test_rom_path("rt_mode1");
  static RecompLauncherCNetplayCallbacks s_netplay{};
  const std::vector<Reader> readers = {
      {"moderation list", "moderation.ini", [](const fs::path& dir, const fs::path&) {
         recomp_moderation_load(dir.c_str());
       }},
      {"launcher keyboard bindings", "keybinds.ini", [](const fs::path&, const fs::path& f) {
         lantrel_keybinds_init(f.c_str());
       }},
      {"game keyboard bindings", "keybinds.ini", [](const fs::path& dir, const fs::path&) {
         // Here the folder is passed as a prefix, so it needs the closing slash before the file
         // name is added.
         keybinds_init((dir.string() + "/").c_str());
       }},
      {"gamepad store", "input.ini", [](const fs::path&, const fs::path& f) { ltl_psx_pad_binds_init(f.c_str()); }},
      {"box art / image", "art.png", [](const fs::path&, const fs::path& f) {
         int w = 0, h = 0;
         launcher_image_free(launcher_image_load_rgba(f.c_str(), &w, &h));
       }},
      {"pad picture texture", "pad.png", [](const fs::path&, const fs::path& f) { launcher_texture_load(f.c_str()); }},
      {"flag sheet", "flags.png", [](const fs::path&, const fs::path& f) { recomp_emoji_flags_load(f.c_str()); }},
      {"emoji font", "emoji.ttf", [](const fs::path&, const fs::path& f) {
         recomp_emoji_set_font_for_tests(f.c_str());
         recomp_emoji_backend_available();
       }},
      {"network settings", "network settings", [](const fs::path&, const fs::path& f) {
         LauncherModel* m = password_model({}, f, true);
         np_state(m).cap_netplay = true;
         np_state(m).netplay = &s_netplay;
         np_load_network_settings(m, f.c_str());
       }},
      {"password record", "game.srm", [](const fs::path& dir, const fs::path& f) {
         launcher_model_password_reload(password_model(dir, f, true));
       }},
      {"password line", "password.txt", [](const fs::path& dir, const fs::path& f) {
         launcher_model_password_reload(password_model(dir, f, false));
       }},
      {"disc image", "disc1.bin", [](const fs::path&, const fs::path& f) {
         static std::string path;
         // The path and the disc entry are static, so the pointers the model holds stay valid
         // after the lambda's locals are gone.
         path = f.string();
         static LauncherDiscEntry disc{1, "Disc 1", nullptr};
         disc.default_path = path.c_str();
         launcher_consoles_register();  // the module keeping the disc set
         LauncherModel* m = new LauncherModel();
         launcher_consoles_state(m)->discs = &disc;
         launcher_consoles_state(m)->disc_count = 1;
         launcher_model_disc_ready(m, 0);
       }},
      {"toolchain pack", "pack.zip", [](const fs::path&, const fs::path& f) {
         char err[256];
         toolchain_pack_verify(f.c_str(), err, sizeof err, nullptr);
       }},
      {"DSP-1 firmware", "dsp1.rom", [](const fs::path&, const fs::path& f) {
         Dsp1* d = dsp1_create();
         dsp1_load_firmware_file(d, f.c_str());
       }},
      {"Cx4 data file", "cx4.rom", [](const fs::path& dir, const fs::path&) {
         Cx4* c = cx4_create(nullptr, 0, nullptr, 0);
         // The reader is given the path of a game that does not exist and must find "cx4.rom"
         // beside it.
         cx4_load_firmware(c, (dir / "game.sfc").c_str());
       }},
      {"MSU-1 track", "game-1.pcm", [](const fs::path& dir, const fs::path&) {
         // The variable holds the base path without a suffix: track 1 becomes "game-1.pcm" and the
         // data file "game.msu".
         setenv("HALVEX_MSU1", (dir / "game").c_str(), 1);
         // Settings are cached after the first lookup, so the new value is seen only once the
         // cache is dropped.
         halvex_env_reset_cache_for_tests();
         msu1_init();
         // The track number goes in as a low and a high byte, 1 and 0 for track 1, and the value 3
         // sets both the play and the repeat bit. Mixing then asks for 512 stereo frames, which is
         // why the buffer holds 2 * 512 samples.
         msu1_write(0x2004, 1);
         msu1_write(0x2005, 0);
         msu1_write(0x2007, 3);
         int16_t out[2 * 512];
         msu1_mix(out, 512);
       }},
      {"MSU-1 data", "game.msu", [](const fs::path& dir, const fs::path&) {
         setenv("HALVEX_MSU1", (dir / "game").c_str(), 1);
         halvex_env_reset_cache_for_tests();
         msu1_init();
         // Each read of this port fetches the next byte of the data file.
         for (int i = 0; i < 64; i++) msu1_read(0x2001);
       }},
      {"battery RAM", "save.srm", [](const fs::path&, const fs::path& f) {
         static uint8_t ram[8192];
         g_sram = ram;
         g_sram_size = sizeof ram;
         std::snprintf(g_active_sram_path, sizeof g_active_sram_path, "%s", f.c_str());
         load_sram();
       }},
      {"snapshot", "slot.sav", [](const fs::path&, const fs::path& f) {
         // The machine must exist before a snapshot is loaded into it; no ROM is needed for that.
         SnesInit(nullptr, 0);
         RtlLoadSnapshot(f.c_str());
       }},
      {"save-state thumbnail", "save1.sav.thumb", [](const fs::path& dir, const fs::path&) {
         RtlSetSaveRoot(dir.c_str());
         snes_savestate_menu_poll_open(0x004 | 0x800);  // Select + R
         const uint32_t* px = nullptr;
         int w = 0, h = 0;
         // The thumbnail is wanted only once the menu is open, so the save root and the button
         // press have to come first.
         snes_savestate_menu_overlay_image(&px, &w, &h);
       }},
      {"crash report copy", "crash.json", [](const fs::path&, const fs::path& f) {
         host_report_preserve_crash_copy(f.c_str());
       }},
      {"romrun --input", "script.txt", [rom](const fs::path&, const fs::path& f) {
         // One frame lets romrun end by itself, so a timeout can only come from reading the
         // script.
         run_romrun(rom.string() + " --frames 1 --input '" + f.string() + "'");
       }},
      {"romrun ROM", "rom.sfc", [](const fs::path&, const fs::path& f) { run_romrun(std::string("'").append(f.string()) + "' --frames 1"); }},
  };
  const std::vector<Kind> kinds = {
      {"FIFO", [](const fs::path& p) { testkit::make_special(p, testkit::Special::kFifo); }},
      {"folder", [](const fs::path& p) { testkit::make_special(p, testkit::Special::kFolder); }},
      {"/dev/zero", [](const fs::path& p) { testkit::make_special(p, testkit::Special::kDevZero); }},
      // Larger than any reader's cap (the MSU-1 files allow 16 GiB).
      {"huge sparse file", [](const fs::path& p) { testkit::make_oversized(p, 64ull << 30); }},
  };
  for (const Reader& r : readers) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(r.name) + " on a " + k.name);
      // The indexes come from the distance to the start of each vector, which works only while r
      // and k are references. The first reader on /dev/zero, for example, gets "case_0_2".
      fs::path dir = tmp / (std::string("case_") + std::to_string(&r - readers.data()) + "_" +
                            std::to_string(&k - kinds.data()));
      fs::create_directories(dir);
      fs::path file = dir / r.file;
      k.make(file);
      int st = 0;
      bool ended = ends_within([&] {
        // The folder is changed in the child only, so the parent never stands in a folder it is
        // about to remove.
        if (chdir(dir.c_str()) != 0) _exit(125);
        r.read(dir, file);
      }, std::chrono::seconds(10), &st);
      EXPECT_TRUE(ended) << r.name << " did not end on a " << k.name;
      if (ended) {
        // Ending in time is not enough: a crash by signal fails here, and so do the setup codes
        // 125 (chdir), 126 (no shell) and 127 (no /dev/null).
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << r.name << " on a " << k.name << ": status " << st;
      }
      fs::remove_all(dir);
    }
  }
}

}  // namespace
