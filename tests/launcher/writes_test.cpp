// Every file the launcher writes (a key change in "keybinds.ini", a setting
// in "config.ini", a battery save imported or cleared), the game's own
// battery save and the save states with their thumbnails go through one
// writer: through a symbolic link (or a chain of them) to the link's target,
// the link kept; a dangling link is not written; the permissions of the
// file replaced are kept and a new file takes the umask; a write that fails
// part-way (a full disk) or is killed leaves the old file whole, and a
// failure names its cause.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher/lantrel_keybinds.h"
#include "launcher/launcher_settings.h"
#include "launcher/save_note.h"
#include "overlay/snes_savestate_menu.h"
#include "runtime/frame/run_frame.h"
#include "runtime/state/snapshot.h"
#include "runtime/state/battery_ram.h"
#include "snes/snes.h"
#include "tests/launcher/launcher_fixture.h"

namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

unsigned mode_of(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

// The umask for one scope.
struct Umask {
  mode_t old;
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
};

// A console without a cartridge, for the save-state writers.
void console_up() {
  if (!g_snes) {
    ASSERT_NE(SnesInit(nullptr, 0), nullptr);
  }
}

// A save state written from the save-state panel (slot 1 of the folder
// `thumb` is in), with its thumbnail at `thumb`: true when the panel says
// it saved and the thumbnail is there.
bool save_from_the_panel(const std::string& thumb) {
  console_up();
  static std::vector<uint32_t> picture(256 * 224, 0xFF336699u);
  const std::string dir = fs::path(thumb).parent_path().string();
  RtlSetSaveRoot(dir.c_str());
  snes_savestate_menu_note_frame(picture.data(), 256, 224);
  constexpr uint32_t kSelect = 0x004, kX = 0x200, kR = 0x800;
  snes_savestate_menu_poll_open(0);
  snes_savestate_menu_poll_open(kSelect | kR);
  snes_savestate_menu_poll_nav(kSelect | kR, 0);
  snes_savestate_menu_poll_nav(0, 0);
  snes_savestate_menu_handle_key('1', 0);
  snes_savestate_menu_poll_nav(kX, 0);
  snes_savestate_menu_poll_nav(0, 0);
  const bool saved = std::string(snes_savestate_menu_status()) == "SAVED SLOT 01";
  snes_savestate_menu_close();
  snes_savestate_menu_filter_guest_input(0);
  RtlSetSaveRoot(nullptr);
  std::error_code ec;
  return saved && fs::file_size(thumb, ec) == 57356u;
}

class LauncherWrites : public lt::InTempDir {
 protected:
  // One writer of the launcher (or the game's save) on the file `name`,
  // which it takes as its save, settings or bindings file. True when the
  // writer reported success; `after` checks what the target then holds.
  struct Writer {
    const char* name;
    const char* file;
    std::function<bool(LauncherWrites*, const std::string& path)> run;
    std::function<void(const std::string& target_text)> after;
  };
  std::vector<Writer> writers() {
    return {
        {"key change", "keybinds.ini",
         [](LauncherWrites*, const std::string& p) {
           lantrel_keybinds_init(p.c_str());
           lantrel_keybinds_set_button(0, 0, 4 /* SDL_SCANCODE_A */);
           return lantrel_keybinds_save();
         },
         [](const std::string& t) { EXPECT_NE(t.find("[player1]"), std::string::npos) << t; }},
        {"setting", "config.ini",
         [](LauncherWrites*, const std::string& p) {
           return launcher_ini_kv_write(p.c_str(), "Graphics", "WindowScale", "4") == 1;
         },
         [](const std::string& t) { EXPECT_NE(t.find("WindowScale = 4"), std::string::npos) << t; }},
        {"import", "save.srm",
         [](LauncherWrites* self, const std::string& p) {
           self->desc_.save_path = p.c_str();
           auto m = self->make_model(&self->desc_);
           return launcher_model_import_sram(m.get(), self->incoming_.c_str());
         },
         [](const std::string& t) { EXPECT_EQ(t, std::string(64, 'N')); }},
        {"clear", "save.srm",
         [](LauncherWrites* self, const std::string& p) {
           self->desc_.save_path = p.c_str();
           auto m = self->make_model(&self->desc_);
           return launcher_model_clear_sram(m.get());
         },
         [](const std::string& t) { EXPECT_EQ(t, ""); }},
        {"game's save", "save.srm",
         [](LauncherWrites*, const std::string& p) {
           std::vector<uint8_t> ram(64, 'G');
           return sram_write_file(p.c_str(), ram.data(), ram.size()) == 1;
         },
         [](const std::string& t) { EXPECT_EQ(t, std::string(64, 'G')); }},
        {"save state", "slot.sav",
         [](LauncherWrites*, const std::string& p) {
           console_up();
           return RtlSaveSnapshot(p.c_str()) == 1;
         },
         [](const std::string& t) { EXPECT_EQ(t.substr(0, 4), "SLTR"); }},
        {"thumbnail", "save0.sav.thumb", [](LauncherWrites*, const std::string& p) { return save_from_the_panel(p); },
         [](const std::string& t) { EXPECT_EQ(t.substr(0, 4), "STHB"); }},
    };
  }
  // What a writer's file holds before a write replaces it.
  static std::string old_text(const Writer& w) {
    const std::string f = w.file;
    return f == "save.srm" ? std::string(64, 'O') : f.find(".ini") != std::string::npos ? "[Graphics]\nWindowScale = 2\n" : "old";
  }
  // Runs a writer on `path` in a child process whose files may not grow
  // past 8 bytes: the write that crosses it fails (as on a full disk) or,
  // with `killed`, the child is killed there with SIGKILL. The child's
  // standard output and error, and how it ended.
  struct ChildEnd {
    bool ok = false, killed = false;
    std::string said;
  };
  ChildEnd run_cut_short(const Writer& w, const std::string& path, bool killed) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      struct sigaction sa {};
      sa.sa_handler = killed ? [](int) { ::kill(::getpid(), SIGKILL); } : SIG_IGN;
      sigaction(SIGXFSZ, &sa, nullptr);
      rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      lim.rlim_cur = 8;
      setrlimit(RLIMIT_FSIZE, &lim);
      const bool ok = w.run(this, path);
      fflush(stdout);
      fflush(stderr);
      ::_exit(ok ? 0 : 1);
    }
    ::close(out[1]);
    ChildEnd end;
    char buf[1024];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) end.said.append(buf, size_t(n));
    ::close(out[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    end.ok = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    end.killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
    return end;
  }
  void SetUp() override {
    lt::InTempDir::SetUp();
    desc_ = lt::snes_desc();
    sram_reset_block();
    incoming_ = tmp_.write("incoming.srm", std::string(64, 'N')).string();
  }
  LauncherGameDesc desc_;
  std::string incoming_;
};

// Through a link and a chain of two links the target is written and each
// link stays; a dangling link is neither written nor replaced, and its
// target is not created.
TEST_F(LauncherWrites, ThroughLinksToTheirTargetAndNeverThroughADanglingOne) {
  enum Kind { kLink, kChain, kDangling };
  for (const Writer& w : writers()) {
    for (Kind k : {kLink, kChain, kDangling}) {
      SCOPED_TRACE(std::string(w.name) + (k == kLink ? " / link" : k == kChain ? " / chain" : " / dangling"));
      fs::path dir = tmp_.path() / (std::string("case_") + w.name + std::to_string(k));
      fs::create_directories(dir / "synced");
      fs::path target = dir / "synced" / "real";
      if (k != kDangling) put(target, old_text(w));
      fs::path name = dir / w.file;
      if (k == kChain) {
        fs::create_symlink("synced/real", dir / "middle");
        fs::create_symlink("middle", name);
      } else {
        fs::create_symlink(k == kDangling ? "synced/missing" : "synced/real", name);
      }
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      bool ok = w.run(this, name.string());
      std::string err = testing::internal::GetCapturedStderr();
      err += testing::internal::GetCapturedStdout();
      EXPECT_TRUE(fs::is_symlink(name)) << "the link was replaced";
      if (k == kDangling) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(fs::exists(dir / "synced" / "missing"));
        EXPECT_NE(err.find("synced/missing"), std::string::npos) << "the dangling link is named: " << err;
      } else {
        EXPECT_TRUE(ok) << err;
        w.after(testkit::read_text(target));
      }
      for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
}

// A file made private (0600) or read-only (0400) keeps its mode when it is
// replaced; a new file takes the umask (077 gives 0600).
TEST_F(LauncherWrites, ReplacedFilesKeepTheirModeAndNewFilesTakeTheUmask) {
  for (const Writer& w : writers()) {
    if (w.name == std::string("clear")) continue;  // it replaces nothing but a link's target
    for (unsigned mode : {0600u, 0400u}) {
      SCOPED_TRACE(std::string(w.name) + " over " + std::to_string(mode));
      fs::path dir = tmp_.path() / (std::string("mode_") + w.name + std::to_string(mode));
      fs::create_directories(dir);
      fs::path file = dir / w.file;
      put(file, w.file == std::string("save.srm") ? std::string(64, 'O') : "");
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(w.run(this, file.string()));
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(mode_of(file), mode);
    }
    SCOPED_TRACE(std::string(w.name) + " new under umask 077");
    fs::path dir = tmp_.path() / (std::string("umask_") + w.name);
    fs::create_directories(dir);
    fs::path file = dir / w.file;
    {
      Umask u(077);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(w.run(this, file.string()));
      testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(mode_of(file), 0600u);
  }
}

// A write that fails part-way, as on a full disk, leaves the old file
// whole and no temporary file, and says why; one killed part-way (kill -9)
// leaves the old file whole.
TEST_F(LauncherWrites, WritesCutShortKeepTheOldFileAndSayWhy) {
  for (const Writer& w : writers()) {
    for (bool killed : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (killed ? " / killed" : " / full disk"));
      fs::path dir = tmp_.path() / (std::string("cut_") + w.name + (killed ? "_killed" : "_full"));
      fs::create_directories(dir);
      fs::path file = dir / w.file;
      const std::string old = old_text(w);
      put(file, old);
      const ChildEnd end = run_cut_short(w, file.string(), killed);
      EXPECT_EQ(testkit::read_text(file), old) << "the old file was not kept whole";
      if (killed) {
        EXPECT_TRUE(end.killed) << "the write was not cut short: " << end.said;
        continue;
      }
      EXPECT_FALSE(end.ok) << "a failed write was reported as done";
      EXPECT_NE(end.said.find(strerror(EFBIG)), std::string::npos) << "no cause named: " << end.said;
      for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  }
}

// A private save's backups, made when a save is imported over it or
// cleared, are no more open than the save.
TEST_F(LauncherWrites, BackupsOfAPrivateSaveStayPrivate) {
  fs::path save = tmp_.path() / "save.srm";
  put(save, std::string(64, 'O'));
  ASSERT_EQ(::chmod(save.c_str(), 0600), 0);
  desc_.save_path = save.c_str();
  auto m = make_model(&desc_);
  std::string in = tmp_.write("incoming.srm", std::string(64, 'N')).string();
  ASSERT_TRUE(launcher_model_import_sram(m.get(), in.c_str()));
  ASSERT_TRUE(launcher_model_clear_sram(m.get()));
  EXPECT_EQ(mode_of(save.string() + ".bak"), 0600u);
  EXPECT_EQ(mode_of(save.string() + ".bak.2"), 0600u);
}

// A save that is no file (here a link to a FIFO in a folder another copy
// holds) is never written, so it takes no lock and is never "in use".
TEST_F(LauncherWrites, ASaveThatIsNoFileTakesNoLock) {
  fs::create_directories(tmp_.path() / "saves");
  fs::create_directories(tmp_.path() / "shared");
  fs::path fifo = tmp_.path() / "shared" / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::path save = tmp_.path() / "saves" / "save.srm";
  fs::create_symlink(fifo, save);
  int held = ::open((tmp_.path() / "shared").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(sram_in_use_elsewhere(save.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_lock_session(save.c_str()), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("in use by another copy"), std::string::npos) << err;
  sram_unlock_session();
  ::close(held);
}

// While one copy of the program runs a game on a save, a second copy in the
// same folder is told: it saves nothing (its window title says why), and
// its launcher neither imports over nor clears that save.
TEST_F(LauncherWrites, ASecondCopyIsToldTheSaveIsInUse) {
  fs::create_directories(tmp_.path() / "saves");
  fs::path save = tmp_.path() / "saves" / "save.srm";
  put(save, std::string(64, 'O'));
  int up[2], hold[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(hold), 0);
  pid_t pid = ::fork();
  if (pid == 0) {  // the first copy: takes the save and keeps it
    ::close(up[0]);
    ::close(hold[1]);
    char c = sram_lock_session(save.c_str()) ? 'y' : 'n';
    if (::write(up[1], &c, 1) != 1) ::_exit(2);
    ::read(hold[0], &c, 1);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  ::close(up[1]);
  ::close(hold[0]);
  char c = 0;
  ASSERT_EQ(::read(up[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(sram_in_use_elsewhere(save.c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_lock_session(save.c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("in use by another copy"), std::string::npos) << err;
  ASSERT_NE(sram_load_error(), nullptr);
  EXPECT_NE(std::string(sram_load_error()).find("in use by another copy"), std::string::npos);
  std::vector<uint8_t> ram(64, 'G');
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_write_file(save.c_str(), ram.data(), ram.size()), 0);
  testing::internal::GetCapturedStderr();
  desc_.save_path = save.c_str();
  auto m = make_model(&desc_);
  std::string in = tmp_.write("incoming.srm", std::string(64, 'N')).string();
  EXPECT_FALSE(launcher_model_import_sram(m.get(), in.c_str()));
  EXPECT_NE(std::string(m->status_text).find("in use by another copy"), std::string::npos) << m->status_text;
  EXPECT_FALSE(launcher_model_clear_sram(m.get()));
  EXPECT_EQ(testkit::read_text(save), std::string(64, 'O'));
  EXPECT_FALSE(fs::exists(save.string() + ".bak"));
  // Once the first copy ends, the save is free again.
  ::close(hold[1]);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  ::close(up[0]);
  sram_reset_block();
  EXPECT_EQ(sram_in_use_elsewhere(save.c_str()), 0);
  EXPECT_EQ(sram_lock_session(save.c_str()), 1);
  EXPECT_EQ(sram_in_use_elsewhere(save.c_str()), 0) << "this copy's own lock";
  EXPECT_TRUE(launcher_model_import_sram(m.get(), in.c_str()));
  sram_unlock_session();
}

// The older "../saves/save.srm" is copied in once, while the folder never
// had a save: after Clear the next start begins without a save instead of
// bringing the old one back.
TEST_F(LauncherWrites, ClearedSaveIsNotBroughtBackFromTheOlderFolder) {
  fs::create_directories(tmp_.path() / "saves");
  fs::create_directories(tmp_.path() / "game");
  put(tmp_.path() / "saves" / "save.srm", std::string(64, 'L'));  // the older folder's save
  fs::current_path(tmp_.path() / "game");
  testing::internal::CaptureStdout();
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testkit::read_text("saves/save.srm"), std::string(64, 'L'));
  std::string save = (tmp_.path() / "game" / "saves" / "save.srm").string();
  desc_.save_path = save.c_str();
  auto m = make_model(&desc_);
  ASSERT_TRUE(launcher_model_clear_sram(m.get()));
  testing::internal::CaptureStderr();
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists("saves/save.srm")) << "the cleared save came back";
  EXPECT_NE(err.find("Not copying ../saves/save.srm"), std::string::npos) << err;
  fs::current_path(tmp_.path());
}

uint32_t eight_kib_saves(const char*) { return 8192; }

// A save of another size is kept as "<save>.N" before the game replaces it;
// with every name from .1 to .999 taken the session would not be saved, and
// the save row says so (and stops saying it once a name is free).
TEST_F(LauncherWrites, SaveRowTellsWhenNoCopyOfAnOtherSizedSaveCanBeKept) {
  std::string save = (tmp_.path() / "save.srm").string();
  put(save, std::string(100, 'S'));
  desc_.save_path = save.c_str();
  desc_.save_size_for_rom = eight_kib_saves;
  std::string rom = tmp_.write("Game.sfc", std::string(0x8000, '\0')).string();
  auto m = make_model(&desc_, nullptr, rom.c_str());
  ASSERT_TRUE(m->rom_chosen);
  EXPECT_EQ(launcher_model_save_note(m.get()), nullptr) << "a copy can still be kept";
  for (int n = 1; n <= 999; ++n) put(save + "." + std::to_string(n), "x");
  const char* note = launcher_model_save_note(m.get());
  ASSERT_NE(note, nullptr);
  EXPECT_NE(std::string(note).find("holds 100 bytes, not the 8192"), std::string::npos) << note;
  EXPECT_NE(std::string(note).find("will not save this session"), std::string::npos) << note;
  std::vector<uint8_t> ram(8192, 'G');
  testing::internal::CaptureStderr();
  EXPECT_EQ(sram_write_file(save.c_str(), ram.data(), ram.size()), 0);
  testing::internal::GetCapturedStderr();
  fs::remove(save + ".500");
  EXPECT_EQ(launcher_model_save_note(m.get()), nullptr);
}

}  // namespace
