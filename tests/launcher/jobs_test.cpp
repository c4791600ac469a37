// Worker jobs driven by stand-in host callbacks on the real worker thread,
// the BIOS choice and the setup wizard's rules.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_jobs.h"
#include "launcher/setup/setup_state.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

// The stand-in host: each job waits until the test lets it go.
struct Host {
  std::promise<void> go;
  std::shared_future<void> gate;
  std::atomic<int> calls{0};
  bool ok = true;
  std::string result = "/out/built.bin", message;
  std::string last_path;
  void reset() {
    go = std::promise<void>();
    gate = go.get_future().share();
    calls = 0;
    ok = true;
    result = "/out/built.bin";
    message.clear();
  }
};
Host g_host;

// Lets the waiting job go (once; later calls do nothing).
void open_gate() {
  try {
    g_host.go.set_value();
  } catch (const std::future_error&) {
  }
}

bool host_job(const char* path, char* result, size_t rs, char* message, size_t ms, LauncherProgressFn progress,
              void* job) {
  ++g_host.calls;
  g_host.last_path = path;
  progress(job, 0.25f, "Compiling 1/4");
  g_host.gate.wait();
  progress(job, -1.0f, "");
  std::snprintf(result, rs, "%s", g_host.result.c_str());
  std::snprintf(message, ms, "%s", g_host.message.c_str());
  return g_host.ok;
}

bool host_prepare(const char* path, char* result, size_t rs, char*, size_t) {
  ++g_host.calls;
  g_host.last_path = path;
  std::snprintf(result, rs, "%s", g_host.result.c_str());
  return g_host.ok;
}

class Jobs : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    g_host.reset();
    d_ = lt::snes_desc();
    m_ = make_model(&d_);
    rom_ = tmp_.write("game.cue", std::string("disc")).string();
    launcher_model_set_rom(m_.get(), rom_.c_str());
  }
  void TearDown() override {
    open_gate();  // never leave a worker waiting
    launcher_prep_wait_and_release();
    launcher_prep_set_thread_start_hook_for_tests(nullptr);
    InTempDir::TearDown();
  }
  // Polls until the job has ended (bounded).
  void finish(LauncherModel* m) {
    for (int i = 0; i < 2000 && m->job_busy; ++i) {
      launcher_model_poll_prepare_disc(m);
      if (m->job_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(m->job_busy) << "the job never ended";
  }
  LauncherGameDesc d_{};
  std::unique_ptr<LauncherModel> m_;
  std::string rom_;
};

TEST_F(Jobs, RebuildReportsProgressAndItsResult) {
  m_->rebuild = host_job;
  launcher_model_start_rebuild(m_.get());
  ASSERT_TRUE(m_->job_busy);
  EXPECT_STREQ(m_->job_text, "Building game\xE2\x80\xA6");
  // Progress texts replace the job text; the poll keeps the job running.
  for (int i = 0; i < 2000 && std::strcmp(m_->job_text, "Compiling 1/4") != 0; ++i) {
    launcher_model_poll_prepare_disc(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_STREQ(m_->job_text, "Compiling 1/4");
  EXPECT_FLOAT_EQ(m_->job_progress, 0.25f);
  EXPECT_TRUE(m_->job_busy);
  // A second start while it runs is ignored.
  launcher_model_start_rebuild(m_.get());
  open_gate();
  finish(m_.get());
  EXPECT_EQ(g_host.calls, 1);
  EXPECT_EQ(g_host.last_path, rom_);
  EXPECT_STREQ(m_->job_text, "Build complete.");
  EXPECT_STREQ(launcher_model_prepared_path(m_.get()), "/out/built.bin");
  EXPECT_TRUE(launcher_model_disc_prepared(m_.get()));
  EXPECT_FLOAT_EQ(m_->job_progress, -1.0f) << "reset when the job ends";
  EXPECT_EQ(m_->exit_action, 0);
  EXPECT_FALSE(launcher_prep_job_pending());
}

TEST_F(Jobs, FailureTextsAndRelaunch) {
  struct Case {
    int kind;
    bool ok;
    const char* result;
    const char* message;
    bool relaunch;
    const char* job_text;
    const char* status;
    int exit_action;
  } cases[] = {
      {kPrepRebuild, false, "", "", false, "", "Rebuild failed.", 0},
      {kPrepRebuild, false, "", "linker said no", false, "", "linker said no", 0},
      {kPrepRebuild, true, "", "", false, "", "Rebuild failed.", 0},  // success without a result
      {kPrepPgo, false, "", "", false, "", "FMV optimize failed.", 0},
      {kPrepFmvTiming, true, "/out/x", "", true, "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6", "", 3},
      {kPrepRebuild, true, "/out/x", "", true, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6", "", 3},
  };
  for (const Case& c : cases) {
    auto m = make_model(&d_);
    launcher_model_set_rom(m.get(), rom_.c_str());
    m->rebuild = m->pgo_optimize = m->fmv_timing = host_job;
    m->relaunch_after_build = c.relaunch;
    g_host.reset();
    g_host.ok = c.ok;
    g_host.result = c.result;
    g_host.message = c.message;
    open_gate();
    if (c.kind == kPrepRebuild) launcher_model_start_rebuild(m.get());
    if (c.kind == kPrepPgo) launcher_model_pgo_confirm_accept(m.get());
    if (c.kind == kPrepFmvTiming) launcher_model_fmv_timing_confirm_accept(m.get());
    ASSERT_TRUE(m->job_busy) << c.kind;
    finish(m.get());
    EXPECT_STREQ(m->job_text, c.job_text) << c.kind << " " << c.message;
    EXPECT_STREQ(m->status_text, c.status) << c.kind << " " << c.message;
    EXPECT_EQ(m->exit_action, c.exit_action) << c.kind;
    // Only a success with a result is kept as the build to relaunch into.
    EXPECT_STREQ(launcher_model_prepared_path(m.get()), c.ok ? c.result : "") << c.kind;
    EXPECT_EQ(launcher_model_disc_prepared(m.get()), c.ok && *c.result) << c.kind;
    launcher_prep_wait_and_release();
  }
  g_host.reset();
}

TEST_F(Jobs, ConfirmationsNeedAChosenRomAndACallback) {
  m_->pgo_optimize = host_job;
  launcher_model_request_fmv_timing_optimize(m_.get());
  EXPECT_FALSE(m_->fmv_timing_confirm_open) << "no timing callback";
  launcher_model_request_pgo_optimize(m_.get());
  EXPECT_TRUE(m_->pgo_confirm_open);
  launcher_model_set_rom(m_.get(), "");
  launcher_model_pgo_confirm_accept(m_.get());
  EXPECT_FALSE(m_->pgo_confirm_open);
  EXPECT_FALSE(m_->job_busy);
  EXPECT_STREQ(m_->status_text, "Select a disc image before optimizing FMV.");
  m_->rebuild = host_job;
  launcher_model_start_rebuild(m_.get());
  EXPECT_STREQ(m_->status_text, "Select a ROM before rebuilding.");
  EXPECT_EQ(g_host.calls, 0);
}

TEST_F(Jobs, PrepareChainsIntoABuildOnThePreparedDisc) {
  launcher_consoles_state(m_.get())->prepare_disc = host_prepare;
  m_->rebuild = host_job;
  m_->build_after_prepare = true;
  std::string prepared = tmp_.write("game.bin", std::string("bin")).string();
  g_host.result = prepared;
  launcher_model_start_prepare_disc(m_.get(), rom_.c_str());
  EXPECT_STREQ(m_->job_text, "Preparing disc image\xE2\x80\xA6");
  for (int i = 0; i < 2000 && g_host.calls < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Poll until the prepare step has handed over to the build.
  for (int i = 0; i < 2000 && std::strcmp(m_->rom_path, prepared.c_str()) != 0; ++i) {
    launcher_model_poll_prepare_disc(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_STREQ(m_->rom_path, prepared.c_str());
  EXPECT_TRUE(m_->job_busy) << "the build runs on";
  open_gate();
  finish(m_.get());
  EXPECT_EQ(g_host.last_path, prepared);
  EXPECT_STREQ(m_->job_text, "Build complete.");
}

// The descriptor's preparation is the consoles module's: the program the
// build after it made is what the relaunch reads, the setup's sidecar files
// go beside it too; a model initialised again starts unprepared, and a
// preparation alone leaves no program to relaunch into.
TEST_F(Jobs, PreparedBuildReachesItsReadersUntilTheModelIsMadeAgain) {
  d_.console_label = "PLAYSTATION";
  d_.setup_wizard = 1;
  d_.prepare_disc = host_prepare;
  d_.rebuild = host_job;
  d_.build_after_prepare = 1;
  m_ = make_model(&d_, nullptr, rom_.c_str());
  ASSERT_TRUE(launcher_model_prepare_offered(m_.get()));
  EXPECT_FALSE(launcher_model_disc_prepared(m_.get()));
  std::string disc = tmp_.write("game.bin", std::string("bin")).string();
  std::string built = (tmp_.path() / "build" / "game").string();
  std::filesystem::create_directories(tmp_.path() / "build");
  g_host.result = disc;
  launcher_model_start_prepare_disc(m_.get(), rom_.c_str());
  for (int i = 0; i < 2000 && std::strcmp(m_->rom_path, disc.c_str()) != 0; ++i) {
    launcher_model_poll_prepare_disc(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(m_->job_busy) << "the build follows the prepared disc";
  EXPECT_FALSE(launcher_model_disc_prepared(m_.get())) << "not before its build";
  EXPECT_STREQ(launcher_model_prepared_path(m_.get()), "");
  g_host.result = built;
  open_gate();
  finish(m_.get());
  EXPECT_TRUE(launcher_model_disc_prepared(m_.get()));
  EXPECT_STREQ(launcher_model_prepared_path(m_.get()), built.c_str());
  EXPECT_EQ(testkit::read_text(tmp_.path() / "build" / "rom.cfg"), disc + "\n");

  launcher_model_init(m_.get(), nullptr, &d_, rom_.c_str());
  EXPECT_FALSE(launcher_model_disc_prepared(m_.get()));
  EXPECT_STREQ(launcher_model_prepared_path(m_.get()), "");
  // A preparation with no build after it: the disc is ready, and the image
  // is the ROM, not a program to relaunch into.
  m_->build_after_prepare = false;
  g_host.result = disc;
  launcher_model_start_prepare_disc(m_.get(), rom_.c_str());
  finish(m_.get());
  EXPECT_STREQ(m_->job_text, "Disc ready.");
  EXPECT_STREQ(m_->rom_path, disc.c_str());
  EXPECT_TRUE(launcher_model_disc_prepared(m_.get()));
  EXPECT_STREQ(launcher_model_prepared_path(m_.get()), "");
}

TEST_F(Jobs, PollOfAnotherModelChangesNothing) {
  m_->rebuild = host_job;
  launcher_model_start_rebuild(m_.get());
  auto other = make_model(&d_);
  other->job_busy = true;
  std::strcpy(other->job_text, "mine");
  open_gate();
  for (int i = 0; i < 50; ++i) launcher_model_poll_prepare_disc(other.get());
  EXPECT_TRUE(other->job_busy);
  EXPECT_STREQ(other->job_text, "mine");
  finish(m_.get());
  EXPECT_STREQ(m_->job_text, "Build complete.");
}

TEST_F(Jobs, ThreadThatCannotStartLeavesTheModelIdle) {
  m_->rebuild = host_job;
  launcher_prep_set_thread_start_hook_for_tests([] { return false; });
  launcher_model_start_rebuild(m_.get());
  EXPECT_FALSE(m_->job_busy);
  EXPECT_STREQ(m_->job_text, "");
  EXPECT_STREQ(m_->status_text, "Failed to start prepare thread.");
  EXPECT_FALSE(launcher_prep_job_pending());
}

// The launcher does not return while a job runs: the wait joins the worker
// and frees the record, so no worker outlives the model.
TEST_F(Jobs, WaitJoinsARunningJobAndFreesTheRecord) {
  m_->rebuild = host_job;
  launcher_model_start_rebuild(m_.get());
  ASSERT_TRUE(launcher_prep_job_pending());
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    open_gate();
  });
  launcher_prep_wait_and_release();
  later.join();
  EXPECT_EQ(g_host.calls, 1);
  EXPECT_FALSE(launcher_prep_job_pending());
  g_host.reset();
}

// ---- BIOS ----

int g_verify_calls = 0;
bool reject_all(const char*, void* rec) {
  ++g_verify_calls;
  (void)rec;
  return false;
}
// Accepts "good.bin"; "retail.bin" is valid but must be generated in.
bool verifier(const char* path, void* rec) {
  ++g_verify_calls;
  auto* r = static_cast<unsigned char*>(rec);
  int32_t ok = 1, regen = std::strstr(path, "retail") != nullptr;
  std::memcpy(r, &ok, 4);
  std::memcpy(r + 168, &regen, 4);
  std::snprintf(reinterpret_cast<char*>(r + 8), 160, "%s", *path ? "" : "OpenBIOS in use");
  return true;
}

TEST_F(Jobs, BiosWithoutTheFeatureIsAlwaysReady) {
  launcher_model_refresh_bios_status(m_.get());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_ok);
  EXPECT_STREQ(launcher_consoles_state(m_.get())->bios_status, "");
  EXPECT_FALSE(launcher_model_bios_blocks_play(m_.get()));
}

TEST_F(Jobs, BiosChoiceVerifiesSwitchesOrAsks) {
  launcher_consoles_state(m_.get())->cap_bios = true;
  launcher_model_refresh_bios_status(m_.get());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_ok);
  EXPECT_STREQ(launcher_consoles_state(m_.get())->bios_status, "Using OpenBIOS.");
  // Without a verifier a missing file is "not found" and blocks PLAY.
  launcher_model_request_bios_path(m_.get(), path("none.bin").c_str());
  EXPECT_STREQ(m_->settings.BiosPath, path("none.bin").c_str());
  EXPECT_STREQ(launcher_consoles_state(m_.get())->bios_status, "BIOS file not found.");
  EXPECT_TRUE(launcher_model_bios_blocks_play(m_.get()));
  // A verifier that rejects everything: the confirmation opens, nothing switches.
  launcher_consoles_state(m_.get())->bios_verify = reject_all;
  std::string before = m_->settings.BiosPath;
  launcher_model_request_bios_path(m_.get(), path("other.bin").c_str());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_confirm_open);
  EXPECT_STREQ(launcher_consoles_state(m_.get())->bios_status, "BIOS verification failed.");
  EXPECT_EQ(std::string(m_->settings.BiosPath), before);
  launcher_model_bios_confirm_cancel(m_.get());
  EXPECT_FALSE(launcher_consoles_state(m_.get())->bios_confirm_open);
  // An accepted file switches at once; a relative name is made absolute.
  launcher_consoles_state(m_.get())->bios_verify = verifier;
  launcher_model_request_bios_path(m_.get(), "good.bin");
  EXPECT_STREQ(m_->settings.BiosPath, path("good.bin").c_str());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_ok);
  // The very same path again asks nothing.
  g_verify_calls = 0;
  launcher_model_request_bios_path(m_.get(), path("good.bin").c_str());
  EXPECT_EQ(g_verify_calls, 0);
  // File names are case-sensitive here: another spelling is another file.
  launcher_model_request_bios_path(m_.get(), path("GOOD.bin").c_str());
  EXPECT_STREQ(m_->settings.BiosPath, path("GOOD.bin").c_str());
  // A retail BIOS that needs generating: confirmation with the default text.
  launcher_model_request_bios_path(m_.get(), path("retail.bin").c_str());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_confirm_open);
  EXPECT_STREQ(launcher_consoles_state(m_.get())->bios_status,
               "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use "
               "OpenBIOS).");
  // Accepting outside the wizard puts the previous BIOS back.
  launcher_model_bios_confirm_accept(m_.get());
  EXPECT_STREQ(m_->settings.BiosPath, path("GOOD.bin").c_str());
  EXPECT_FALSE(launcher_consoles_state(m_.get())->bios_restore_pending);
}

TEST_F(Jobs, FailedBuildAfterABiosSwitchRestoresTheEarlierBios) {
  launcher_consoles_state(m_.get())->cap_bios = setup_state(m_.get()).cap_setup_wizard = true;
  launcher_consoles_state(m_.get())->bios_verify = verifier;
  launcher_consoles_state(m_.get())->prepare_disc = host_prepare;
  m_->rebuild = host_job;
  m_->build_after_prepare = true;
  launcher_model_set_bios_path(m_.get(), path("good.bin").c_str());
  setup_state(m_.get()).setup_open = true;
  launcher_model_request_bios_path(m_.get(), path("retail.bin").c_str());
  EXPECT_TRUE(launcher_consoles_state(m_.get())->bios_restore_pending);
  EXPECT_STREQ(m_->settings.BiosPath, path("retail.bin").c_str());
  EXPECT_TRUE(launcher_model_can_start_bios_regen(m_.get()));
  g_host.result = rom_;
  g_host.ok = true;
  launcher_model_setup_start_bios_regen(m_.get());
  ASSERT_TRUE(m_->job_busy);
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m_.get()), "Wait for the current job to finish");
  // The prepare step succeeds, the build then fails.
  for (int i = 0; i < 2000 && g_host.calls < 2; ++i) {
    launcher_model_poll_prepare_disc(m_.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  g_host.ok = false;
  open_gate();
  finish(m_.get());
  EXPECT_STREQ(m_->settings.BiosPath, path("good.bin").c_str());
  EXPECT_FALSE(launcher_consoles_state(m_.get())->bios_restore_pending);
  EXPECT_STREQ(m_->status_text, "Rebuild failed.");
}

TEST_F(Jobs, BiosRegenBlockersInOrder) {
  launcher_consoles_state(m_.get())->cap_bios = setup_state(m_.get()).cap_setup_wizard = true;
  launcher_consoles_state(m_.get())->bios_verify = verifier;
  std::strcpy(m_->settings.BiosPath, "/b/retail.bin");
  launcher_model_refresh_bios_status(m_.get());
  ASSERT_TRUE(launcher_model_setup_needs_bios_regen(m_.get()));
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m_.get()), "Generate is unavailable (project/SDK not found)");
  launcher_consoles_state(m_.get())->prepare_disc = host_prepare;
  launcher_model_set_rom(m_.get(), "");
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m_.get()), "Select a disc image first");
  launcher_model_set_rom(m_.get(), rom_.c_str());
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m_.get()), nullptr);
  m_->job_busy = true;
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m_.get()), "Wait for the current job to finish");
  m_->job_busy = false;
}

// ---- setup wizard ----

bool toolchain_here() { return true; }
std::atomic<int> g_install_mode{-1};
bool installer(int mode, const char*, char*, size_t, LauncherProgressFn, void*) {
  g_install_mode = mode;
  return true;
}

TEST_F(Jobs, ToolchainStep) {
  setup_state(m_.get()).setup_toolchain_step = true;
  setup_state(m_.get()).toolchain_found = false;
  setup_state(m_.get()).toolchain_auto_download = false;
  setup_state(m_.get()).toolchain_install = installer;
  EXPECT_FALSE(launcher_model_can_advance_toolchain(m_.get()));
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_FALSE(m_->job_busy);
  EXPECT_STREQ(m_->status_text, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
  // Automatic download installs through a job (mode 1).
  setup_state(m_.get()).toolchain_auto_download = true;
  EXPECT_TRUE(launcher_model_can_advance_toolchain(m_.get()));
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_STREQ(m_->job_heading, "Installing build tools\xE2\x80\xA6");
  finish(m_.get());
  EXPECT_EQ(g_install_mode, 1);
  EXPECT_TRUE(setup_state(m_.get()).toolchain_found);
  EXPECT_STREQ(m_->job_text, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
  // An update is due; keeping the current toolchain uses it without a job.
  setup_state(m_.get()).toolchain_info_ok = true;
  launcher_model_skip_toolchain_update(m_.get());
  EXPECT_TRUE(setup_state(m_.get()).toolchain_update_skipped);
  setup_state(m_.get()).toolchain_present = toolchain_here;
  launcher_model_start_ensure_toolchain(m_.get());
  EXPECT_FALSE(m_->job_busy);
  EXPECT_STREQ(m_->job_text, "Using existing portable toolchain.");
}

}  // namespace

namespace {

// The setup wizard opens at the start for a BIOS that fails its check (and
// needs no rebuild), whichever of the wizard and the BIOS choice made its
// start first; a BIOS that passes leaves it closed.
TEST_F(Jobs, WizardOpensAtTheStartForABiosThatFailsItsCheck) {
  struct Case {
    LauncherBiosVerifyFn verify;
    bool open;
  } cases[] = {{verifier, false}, {reject_all, true}};
  for (const Case& c : cases) {
    d_.setup_wizard = 1;
    d_.bios = 1;
    d_.bios_verify = c.verify;
    auto m = make_model(&d_, nullptr, rom_.c_str());
    ASSERT_TRUE(m->rom_chosen);
    EXPECT_EQ(launcher_model_bios_unready(m.get()), c.open);
    EXPECT_EQ(setup_state(m.get()).setup_open, c.open);
  }
}

}  // namespace
