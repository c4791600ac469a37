#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/cpu_bus.h"
#include "base/file_read.h"
#include "runtime/state/battery_ram.h"
#include "tests/kit/special_files.h"
#include "tests/kit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs each test in <tmp>/work so that "../saves" stays inside the temp dir.
class Sram : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::create_directories(work());
    fs::current_path(work());
    old_sram_ = g_sram;
    old_size_ = g_sram_size;
    RtlSetSaveRoot(nullptr);
    sram_reset_block();
  }
  void TearDown() override {
    file_read_set_reader(nullptr);
    sram_reset_block();
    fs::current_path(old_cwd_);
    g_sram = old_sram_;
    g_sram_size = old_size_;
    RtlSetSaveRoot(nullptr);
    strcpy(g_active_sram_path, "saves/save.srm");
  }
  fs::path work() const { return td_ / "work"; }
  void use_buffer(Bytes& b) {
    g_sram = b.data();
    g_sram_size = int(b.size());
  }
  int entries(const fs::path& dir) {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, n++;
    return n;
  }
  testkit::TempDir td_;
  fs::path old_cwd_;
  uint8_t* old_sram_ = nullptr;
  int old_size_ = 0;
};

TEST_F(Sram, PathChoiceOrder) {
  // Nothing there: a new "saves/save.srm" with its folder.
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  EXPECT_TRUE(fs::is_directory("saves"));
  td_.write("work/save.srm", std::string("root"));
  EXPECT_STREQ(sram_choose_active_path(), "save.srm");
  td_.write("work/saves/save.srm", std::string("saves"));
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
}

TEST_F(Sram, MigratesTheParentSaveOnceAndCompletely) {
  std::string old(5000, 'q');  // more than one 4 KiB chunk
  td_.write("saves/save.srm", old);
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  EXPECT_EQ(testkit::read_text("saves/save.srm"), old);
  // The next start finds the copy and does not copy again.
  td_.write("saves/save.srm", std::string("newer parent"));
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  EXPECT_EQ(testkit::read_text("saves/save.srm"), old);
}

TEST_F(Sram, FailedMigrationLeavesNoPartialCopy) {
  td_.write("saves/save.srm", std::string("parent"));
  td_.write("work/saves", std::string("a file where the folder should be"));
  EXPECT_STREQ(sram_choose_active_path(), "../saves/save.srm");
  EXPECT_TRUE(fs::is_regular_file("saves"));
  EXPECT_EQ(entries(work()), 1);
}

// An older save that is there but cannot be read is named with the reason
// in one line (one that is no file is then played in place).
TEST_F(Sram, UnreadableOlderSaveIsNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;
  } cases[] = {
      {"no file", [](const fs::path& p) { testkit::make_special(p, testkit::Special::kFifo); }, "not a regular file"},
      {"link loop", [](const fs::path& p) { testkit::make_special(p, testkit::Special::kSymlinkLoop); },
       "cannot open: Too many levels of symbolic links"},
      {"no permission",
       [this](const fs::path& p) {
         td_.write("saves/save.srm", std::string("older save"));
         fs::permissions(p, fs::perms::none);
       },
       "cannot open: Permission denied"},
  };
  // The folders stay open to the unprivileged child; the file is what it cannot read.
  fs::permissions(td_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path older = td_ / "saves" / "save.srm";
    std::error_code ec;
    fs::remove(older, ec);
    c.make(older);
    fs::remove_all(work() / "saves");
    const std::string err = testkit::unprivileged([] { return std::string(sram_choose_active_path()); });
    EXPECT_NE(err.find(std::string("[SRAM] Error: Could not read ../saves/save.srm (") + c.why + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("[SRAM] Error: Could not read"), err.rfind("[SRAM] Error: Could not read")) << "one line: " << err;
    EXPECT_EQ(err.find("Migrated"), std::string::npos) << err;
  }
}

TEST_F(Sram, LoadAndSaveFitTheBuffer) {
  Bytes buf(16, 0xEE);
  use_buffer(buf);
  // Longer file: only the buffer's size is read; the next save truncates.
  td_.write("work/saves/save.srm", Bytes(40, 0x11));
  load_sram();
  EXPECT_EQ(buf, Bytes(16, 0x11));
  buf[0] = 0x22;
  save_sram();
  Bytes want(16, 0x11);
  want[0] = 0x22;
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), want);
  // Shorter file fills only the front.
  td_.write("work/saves/save.srm", Bytes(4, 0x33));
  std::fill(buf.begin(), buf.end(), 0xEE);
  load_sram();
  EXPECT_EQ(buf[3], 0x33);
  EXPECT_EQ(buf[4], 0xEE);
  // No buffer: nothing happens.
  g_sram = nullptr;
  fs::remove("saves/save.srm");
  save_sram();
  EXPECT_FALSE(fs::exists("saves/save.srm"));
}

TEST_F(Sram, FailedWriteKeepsTheOldFile) {
  Bytes old(64, 0x44);
  td_.write("work/saves/save.srm", old);
  Bytes buf(4096, 0x55);
  use_buffer(buf);
  // Cap file sizes so the write comes up short.
  struct sigaction ign{}, prev{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &prev);
  rlimit lim{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  lim = saved;
  lim.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &lim);
  save_sram();
  RtlWriteSram();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &prev, nullptr);
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), old);
  EXPECT_EQ(entries("saves"), 1);  // no temporary or backup file left
}

TEST_F(Sram, SaveRootPaths) {
  struct { const char* in; int ok; const char* root; } cases[] = {
      {"mysaves//", 1, "mysaves"}, {"/", 1, "/"}, {"a\\/", 1, "a"}, {"", 1, "saves"}, {nullptr, 1, "saves"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RtlSetSaveRoot(c.in), c.ok);
    EXPECT_STREQ(RtlSaveRoot(), c.root);
  }
  std::string fits(95, 'r'), too_long(96, 'r');
  EXPECT_EQ(RtlSetSaveRoot(fits.c_str()), 1);
  EXPECT_EQ(RtlSaveRoot(), fits);
  EXPECT_EQ(RtlSetSaveRoot(too_long.c_str()), 0);
  EXPECT_EQ(RtlSaveRoot(), fits);  // unchanged, never cut
  char small[16];
  EXPECT_EQ(RtlSramFilePath(small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  RtlSetSaveRoot("saves/sub");
  char path[128];
  EXPECT_EQ(RtlSramFilePath(path, sizeof path), int(strlen("saves/sub/save.srm")));
  EXPECT_STREQ(path, "saves/sub/save.srm");
  EXPECT_EQ(RtlEnsureSaveDir(), 0);
  EXPECT_TRUE(fs::is_directory("saves/sub"));
}

TEST_F(Sram, WriteKeepsBackupAndReadFallsBackToIt) {
  Bytes buf(32, 1);
  use_buffer(buf);
  RtlWriteSram();
  std::fill(buf.begin(), buf.end(), 2);
  RtlWriteSram();
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(32, 2));
  EXPECT_EQ(testkit::read_bytes("saves/save.srm.bak"), Bytes(32, 1));
  // A cut-short main file: the backup's full copy is read instead.
  td_.write("work/saves/save.srm", Bytes(5, 9));
  std::fill(buf.begin(), buf.end(), 0);
  RtlReadSram();
  EXPECT_EQ(buf, Bytes(32, 1));
  // Both files whole: the main file wins.
  RtlWriteSram();  // main = 1s, backup = the short file
  td_.write("work/saves/save.srm.bak", Bytes(32, 7));
  std::fill(buf.begin(), buf.end(), 0);
  RtlReadSram();
  EXPECT_EQ(buf, Bytes(32, 1));
}

TEST_F(Sram, LegacyNameMigration) {
  td_.write("work/saves/Glimmerfen.srm", Bytes(8, 6));
  RtlMigrateLegacySram("Glimmerfen");
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(8, 6));
  EXPECT_TRUE(fs::exists("saves/Glimmerfen.srm"));  // the legacy file stays
  // An existing save is never replaced; a name too long is refused.
  td_.write("work/saves/Glimmerfen.srm", Bytes(8, 5));
  RtlMigrateLegacySram("Glimmerfen");
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(8, 6));
  fs::remove("saves/save.srm");
  std::string long_name(64, 'n');
  td_.write("work/saves/" + long_name + ".srm", Bytes(8, 4));
  RtlMigrateLegacySram(long_name.c_str());
  EXPECT_FALSE(fs::exists("saves/save.srm"));
}

// Reader doubles: the first read fails, or one chunk arrives and then the
// device reports an error.
ssize_t fail_first_read(int, void*, size_t) {
  errno = EIO;
  return -1;
}
ssize_t fail_after_chunk(int fd, void* buf, size_t len) {
  static thread_local int calls = 0;
  if (len > 8 && calls++ % 2 == 0) return read(fd, buf, 8);
  errno = EIO;
  return -1;
}

ino_t inode_of(const char* p) {
  struct stat st{};
  stat(p, &st);
  return st.st_ino;
}

TEST_F(Sram, UnreadableSaveIsNeverOverwritten) {
  struct Case {
    const char* name;
    FileReadFn reader;
  } cases[] = {{"I/O error at once", fail_first_read}, {"I/O error part-way", fail_after_chunk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sram_reset_block();
    Bytes old(64, 0x5A);
    td_.write("work/saves/save.srm", old);
    ino_t before = inode_of("saves/save.srm");
    Bytes buf(64, 0xC3);
    use_buffer(buf);
    file_read_set_reader(c.reader);
    testing::internal::CaptureStderr();
    load_sram();
    file_read_set_reader(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(buf, Bytes(64, 0xC3));  // the cartridge's own contents stay
    EXPECT_NE(err.find("[SRAM] Error:"), std::string::npos) << err;
    EXPECT_EQ(err.find("[SRAM]"), err.rfind("[SRAM]"));  // one line
    ASSERT_NE(sram_load_error(), nullptr);
    EXPECT_EQ(std::string(sram_load_error()).rfind("[SRAM]", 0), 0u);
    // The periodic saves of the session (both writers) leave the file as it is.
    for (int i = 0; i < 3; i++) save_sram();
    RtlWriteSram();
    EXPECT_EQ(testkit::read_bytes("saves/save.srm"), old);
    EXPECT_EQ(inode_of("saves/save.srm"), before);
    EXPECT_EQ(entries("saves"), 1);
  }
}

TEST_F(Sram, PermissionDeniedKeepsTheSave) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  td_.write("work/saves/save.srm", Bytes(16, 1));
  chmod("saves/save.srm", 0);
  Bytes buf(16, 0);
  use_buffer(buf);
  load_sram();
  save_sram();
  chmod("saves/save.srm", 0644);
  EXPECT_TRUE(sram_writes_blocked());
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(16, 1));
}

TEST_F(Sram, SpecialSaveFilesAreRefusedWithoutHanging) {
  for (const auto& c : testkit::special_cases()) {
    SCOPED_TRACE(c.name);
    sram_reset_block();
    testkit::make_special(work() / "saves" / "save.srm", c.kind);
    EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
    Bytes buf(16, 0x77);
    use_buffer(buf);
    load_sram();
    EXPECT_EQ(buf, Bytes(16, 0x77));
    save_sram();
    if (c.kind == testkit::Special::kEmpty) {
      // An empty file is a readable save of no bytes: saving goes on.
      EXPECT_FALSE(sram_writes_blocked());
      EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(16, 0x77));
    } else {
      EXPECT_TRUE(sram_writes_blocked());
      EXPECT_NE(std::string(sram_load_error()).find(c.kind == testkit::Special::kSymlinkLoop ? "cannot open"
                                                                                              : "not a regular file"),
                std::string::npos);
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status("saves/save.srm")));
    }
  }
}

TEST_F(Sram, BackupIsALinkSoTheSaveNameNeverVanishes) {
  Bytes buf(32, 1);
  use_buffer(buf);
  RtlWriteSram();
  ino_t first = inode_of("saves/save.srm");
  std::fill(buf.begin(), buf.end(), 2);
  RtlWriteSram();
  // The backup is the very file that was the save (no rename of the save).
  EXPECT_EQ(inode_of("saves/save.srm.bak"), first);
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(32, 2));
  EXPECT_EQ(entries("saves"), 2);
  // An unreadable main file: later writes touch neither file.
  file_read_set_reader(fail_first_read);
  RtlReadSram();
  file_read_set_reader(nullptr);
  EXPECT_TRUE(sram_writes_blocked());
  std::fill(buf.begin(), buf.end(), 3);
  RtlWriteSram();
  EXPECT_EQ(testkit::read_bytes("saves/save.srm"), Bytes(32, 2));
  EXPECT_EQ(testkit::read_bytes("saves/save.srm.bak"), Bytes(32, 1));
}

// A save that exists but does not open is still the save: no older file
// (the parent folder's, the legacy name) is copied over it, and the
// session writes nothing there. A link loop is unopenable even for root.
TEST_F(Sram, UnopenableSaveIsNeverReplacedByAnOlderOne) {
  td_.write("saves/save.srm", std::string("parent folder's older save"));
  td_.write("work/saves/Glimmerfen.srm", std::string("legacy save"));
  fs::create_directories("saves");
  fs::create_symlink("save.srm", "saves/save.srm");  // a loop
  testing::internal::CaptureStderr();
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  RtlMigrateLegacySram("Glimmerfen");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_symlink("saves/save.srm"));
  EXPECT_EQ(fs::read_symlink("saves/save.srm"), "save.srm");
  EXPECT_TRUE(sram_writes_blocked());
  EXPECT_EQ(err.find("Migrated"), std::string::npos) << err;
  EXPECT_EQ(err.find("migrated"), std::string::npos) << err;
  Bytes buf(16, 9);
  use_buffer(buf);
  save_sram();
  RtlWriteSram();
  EXPECT_TRUE(fs::is_symlink("saves/save.srm"));
  EXPECT_EQ(entries("saves"), 2);
}

// A save kept elsewhere through a link: every write lands in the link's
// target and the link stays a link; a link to nothing is never saved over.
TEST_F(Sram, LinkedSaveStaysALinkAndADanglingOneIsLeftAlone) {
  td_.write("synced/real.srm", Bytes(16, 1));
  fs::create_directories("saves");
  fs::create_symlink("../../synced/real.srm", "saves/save.srm");
  Bytes buf(16, 2);
  use_buffer(buf);
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  load_sram();
  EXPECT_EQ(buf, Bytes(16, 1));
  std::fill(buf.begin(), buf.end(), 3);
  EXPECT_EQ(save_sram(), 1);
  std::fill(buf.begin(), buf.end(), 4);
  EXPECT_EQ(save_sram(), 1);
  RtlWriteSram();
  EXPECT_TRUE(fs::is_symlink("saves/save.srm"));
  EXPECT_EQ(testkit::read_bytes(td_ / "synced/real.srm"), Bytes(16, 4));
  EXPECT_EQ(entries(td_ / "synced"), 1);  // no temporary left beside the target

  fs::remove(td_ / "synced/real.srm");
  sram_reset_block();
  testing::internal::CaptureStderr();
  EXPECT_STREQ(sram_choose_active_path(), "saves/save.srm");
  load_sram();
  EXPECT_EQ(save_sram(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("link to ../../synced/real.srm, which does not exist"), std::string::npos) << err;
  sram_reset_block();  // the write check refuses it on its own too
  EXPECT_EQ(sram_write_file("saves/save.srm", buf.data(), buf.size()), 0);
  RtlWriteSram();
  EXPECT_TRUE(fs::is_symlink("saves/save.srm"));
  EXPECT_FALSE(fs::exists(td_ / "synced/real.srm"));
}

// A save file of another size than the battery RAM is loaded in part and,
// before the first write replaces it, kept whole as the first free
// "<save>.N"; later writes (now of the right size) keep nothing more.
TEST_F(Sram, SaveOfAnotherSizeIsKeptAsANumberedCopy) {
  for (size_t size : {size_t{32768}, size_t{100}}) {
    SCOPED_TRACE(size);
    fs::remove_all("saves");
    Bytes old(size);
    for (size_t i = 0; i < size; ++i) old[i] = uint8_t(i * 7);
    td_.write("work/saves/save.srm", old);
    td_.write("work/saves/save.srm.1", std::string("an earlier copy"));
    Bytes buf(8192, 0xAA);
    use_buffer(buf);
    testing::internal::CaptureStderr();
    load_sram();
    std::string load_err = testing::internal::GetCapturedStderr();
    EXPECT_NE(load_err.find("holds " + std::to_string(size) + " bytes"), std::string::npos) << load_err;
    EXPECT_EQ(buf[0], old[0]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(save_sram(), 1);
    EXPECT_EQ(save_sram(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("it is kept as saves/save.srm.2"), std::string::npos) << err;
    EXPECT_EQ(testkit::read_bytes("saves/save.srm.2"), old);
    EXPECT_EQ(testkit::read_text("saves/save.srm.1"), "an earlier copy");
    EXPECT_EQ(testkit::read_bytes("saves/save.srm").size(), 8192u);
    EXPECT_EQ(entries("saves"), 3);
  }
}

TEST(SramDirs, EnsureDirForFile) {
  testkit::TempDir td;
  EXPECT_EQ(ensure_dir_for_file("no-separator.srm"), 0);
  EXPECT_EQ(ensure_dir_for_file((td / "one" / "x.srm").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(td / "one"));
  EXPECT_NE(ensure_dir_for_file((td / "a" / "b" / "x.srm").c_str()), 0);  // one level only
}

}  // namespace
