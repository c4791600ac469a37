// Tier-2 capture: switches, folding of the fast banks, the journal lines and
// the coverage manifest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/frame/run_frame.h"
#include "runtime/bus/frame_counter.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bodies/fallback_capture.h"
#include "tests/kit/temp_dir.h"

namespace {

// Checks tier-2 capture through its calls: which switches turn it on, how output names are formed,
// and what a discovery leaves in the table, the journal and the manifest. The tests run inside a
// temporary current directory, because names such as run.jsonl and cov.json are relative.
// Variables are set first and the capture is called afterwards; clear() drops the variables and
// then the capture's own state, so a test can start over halfway through.
struct Tier2 : ::testing::Test {
  void SetUp() override {
    clear();
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    // dir is destroyed only after TearDown, so the process has to leave it here first.
    std::filesystem::current_path(old_cwd_);
    clear();
    // The journal test registers a GameInfo local to its body, which is gone by now, so the
    // pointer must be dropped.
    RtlRegisterGame(nullptr);
  }
  static void clear() {
    for (const char* v : {"HALVEX_TIER2", "HALVEX_TIER2_CAPTURE", "HALVEX_TIER2_JOURNAL", "HALVEX_TIER2_MANIFEST",
                          "HALVEX_TIER2_VERBOSE"})
      unsetenv(v);
    tier2_reset_for_tests();
  }
  testkit::TempDir dir;
  std::filesystem::path old_cwd_;
};

TEST_F(Tier2, Switches) {
  struct Case {
    const char* var;
    const char* value;
    bool on;
  } cases[] = {{"HALVEX_TIER2", "off", false}, {"HALVEX_TIER2", "No", false},  {"HALVEX_TIER2", "false", false},
               {"HALVEX_TIER2", "1", true},    {"HALVEX_TIER2", "yes", true},  {"HALVEX_TIER2", "true", true},
               {"HALVEX_TIER2", "on", true},   {"HALVEX_TIER2", "ON", true},   {"HALVEX_TIER2_CAPTURE", "On", true},
               {"HALVEX_TIER2", "o", false},
               {"HALVEX_TIER2_JOURNAL", "run.jsonl", true}, {"HALVEX_TIER2_JOURNAL", "0", false}};
  for (const Case& c : cases) {
    // Without this a row would also see the variable and the state left by the row before it.
    clear();
    setenv(c.var, c.value, 1);
    EXPECT_EQ(tier2_capture_enabled(), c.on ? 1 : 0) << c.var << "=" << c.value;
  }
  clear();
  setenv("HALVEX_TIER2_CAPTURE", "n", 1);
  setenv("HALVEX_TIER2", "1", 1);
  EXPECT_EQ(tier2_capture_enabled(), 0) << "the capture switch wins";
  clear();
  tier2_capture_set_default_enabled(1);
  EXPECT_EQ(tier2_capture_enabled(), 1);
}

TEST_F(Tier2, PathsFollowTheManifest) {
  setenv("HALVEX_TIER2_MANIFEST", "cov.json", 1);
  // With only the manifest named, the journal takes that name with .jsonl for .json; the title X
  // plays no part.
  EXPECT_STREQ(tier2_capture_journal_path("X"), "cov.jsonl");
  EXPECT_STREQ(tier2_capture_manifest_path("X"), "cov.json");
  clear();
  std::string m = tier2_capture_manifest_path("Glim Fen!");
  // Letters turn to lower case, and the space and the exclamation mark each become an underscore,
  // giving glim_fen_; one more underscore sets off what follows.
  std::string want = "tier2_glim_fen__";
  EXPECT_EQ(m.rfind(want, 0), 0u) << m;
  EXPECT_NE(m.find("_p" + std::to_string(getpid()) + ".json"), std::string::npos) << m;
}

TEST_F(Tier2, DiscoveriesJournalAndManifest) {
  setenv("HALVEX_TIER2_JOURNAL", "run.jsonl", 1);
  GameInfo g{};
  g.title = "Glim\"fen";
  RtlRegisterGame(&g);
  snes_frame_counter = 42;
  uint32_t a = tier2_discover(0x809000, 0x80A000, 3, 2, -1);
  // 0x80 less 0x80 is bank 0x00, so 0x809000 and 0x009000 are one site, and the differing last
  // argument does not split them.
  uint32_t b = tier2_discover(0x009000, 0x00A000, 3, 2, 1);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, a) << "banks $80-$BF fold onto $00-$3F";
  EXPECT_EQ(tier2_discover(0xC09000, 0x00A000, 3, 2, 0), 1u) << "$C0 and up are not folded";
  // Same addresses as the first entry, but 1 instead of 3 in the third argument makes a new one.
  EXPECT_EQ(tier2_discover(0x009000, 0x00A000, 1, 2, 0), 2u);
  EXPECT_EQ(g_tier2_cov_count, 3);
  EXPECT_EQ(g_tier2_cov[0].site_pc24, 0x009000u);
  // Changed after the journal line was composed: the journal keeps 0, while the manifest, written
  // later, shows 5.
  g_tier2_cov[0].clean_hits = 5;
  tier2_capture_close();
  std::string j = testkit::read_text("run.jsonl");
  std::string first = j.substr(0, j.find('\n'));
  EXPECT_NE(first.find("\"rom_title\":\"Glim_fen\""), std::string::npos) << first;
  EXPECT_NE(first.find("\"site_pc24\":\"0x009000\",\"target_pc24\":\"0x00A000\",\"entry_mx\":\"M1X1\","
                       "\"site_kind\":\"bank_miss\",\"clean_hits\":0,\"bail_hits\":0,\"outcome_pending\":true,"
                       "\"first_frame\":42,\"last_frame\":42}"),
            std::string::npos)
      << first;
  size_t lines = 0;
  for (char c : j) lines += c == '\n';
  EXPECT_EQ(lines, 3u);

  // A census row: one routine that ends in RTS, one that runs past 512.
  int saved_count = g_ram_routine_count;
  // The routine table is shared by the whole process, so the two rows overwritten here are put
  // back after the manifest is written.
  RamRoutineNote saved[2] = {g_ram_routines[0], g_ram_routines[1]};
  g_ram_routine_count = 2;
  std::memset(g_ram_routines, 0, 2 * sizeof(RamRoutineNote));
  g_ram_routines[0].pc24 = 0x7E2000;
  g_ram_routines[0].length = 3;
  g_ram_routines[0].snapshot[0] = 0xA9;
  // 0x60 is RTS; at index 2 it ends a routine of length 3. The byte before it stays 0 from the
  // memset, hence A90060 in the manifest.
  g_ram_routines[0].snapshot[2] = 0x60;
  g_ram_routines[1].length = 512;
  Tier2CoverageWriteManifest("m.json", "Glim\"fen");
  g_ram_routine_count = saved_count;
  std::memcpy(g_ram_routines, saved, sizeof saved);
  std::string m = testkit::read_text("m.json");
  EXPECT_EQ(m.rfind("{\n  \"schema\": \"halvex tier2 coverage v1\",\n  \"rom_title\": \"Glim_fen\",", 0), 0u) << m;
  EXPECT_NE(m.find("\"distinct_sites\": 3,"), std::string::npos);
  EXPECT_NE(m.find("\"discoveries\": [\n    {\"site_pc24\": \"0x009000\", \"target_pc24\": \"0x00A000\", \"entry_mx\": "
                   "\"M1X1\", \"site_kind\": \"bank_miss\", \"clean_hits\": 5, \"bail_hits\": 0, \"first_frame\": 42, "
                   "\"last_frame\": 42},\n    {"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("{\"entry_pc24\":\"0x7E2000\",\"likely_len\":3,\"terminated\":true,"), std::string::npos) << m;
  EXPECT_NE(m.find("\"bytes\":\"A90060\"}"), std::string::npos);
  EXPECT_NE(m.find("\"likely_len\":512,\"terminated\":false,"), std::string::npos)
      << "no return instruction was found";
  EXPECT_EQ(m.substr(m.size() - 7), "\n  ]\n}\n");
}

TEST_F(Tier2, NoJournalWithoutItsSwitch) {
  setenv("HALVEX_TIER2", "1", 1);
  setenv("HALVEX_TIER2_MANIFEST", "cov.json", 1);
  // The manifest switch alone yields cov.jsonl as a journal path, but a discovery must not create
  // that file.
  tier2_discover(0x8000, 0x9000, 0, 0, -1);
  EXPECT_EQ(g_tier2_journal_failures, 0u);
  EXPECT_FALSE(std::filesystem::exists("cov.jsonl"));
  EXPECT_EQ(Tier2CoverageWriteDefaultManifest("t"), 0);
  EXPECT_TRUE(std::filesystem::exists("cov.json"));
}

}  // namespace
