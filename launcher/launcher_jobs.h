// The launcher's worker thread and preparation jobs, the BIOS choice and the
// setup wizard's model operations. One job at a time; only the launcher's
// main thread starts and polls jobs, the host callbacks run on the worker.
#pragma once
#include "launcher/launcher_desc.h"

struct LauncherModel;

enum PrepKind : int32_t { kPrepDisc = 0, kPrepRebuild = 1, kPrepModule = 2, kPrepPgo = 3, kPrepFmvTiming = 4 };

struct PrepJob;
// A module's own job (kPrepModule): run works on the worker from the
// record's module_fn, mode and arg and fills result and message; done then
// gets the outcome on the main thread, from the poll.
typedef bool (*LauncherModuleJobRun)(PrepJob* j, char* result, size_t result_size, char* message,
                                     size_t message_size);
typedef void (*LauncherModuleJobDone)(LauncherModel* m, bool ok, const char* result, const char* message);

// The one job record. The worker reads only the callbacks copied in here
// when the job starts (the disc preparation's from the module that keeps
// them), never the model.
struct PrepJob {
  LauncherModel* model;  // owner; null when no job is pending
  char path[512];
  char result[512];
  char message[256];
  char progress_text[256];
  char arg[512];
  float progress;  // -1 unknown
  int32_t kind;
  int32_t mode;  // a module job's own switch
  int32_t ok, done, updated;
  LauncherPrepareDiscFn prepare_disc;
  LauncherJobFn prepare_disc_progress, rebuild, pgo_optimize, fmv_timing;
  LauncherModuleJobRun module_run;
  LauncherModuleJobDone module_done;
  void* module_fn;  // the module's callback for run, copied at the start
};

void prep_thread_main(PrepJob* job);
void prep_progress_cb(void* job, float fraction, const char* text);
// Waits for a running worker to end and frees the record; the launcher
// calls it before it returns, so no job outlives the window.
void launcher_prep_wait_and_release();
bool launcher_prep_job_pending();
// Tests only: a hook that answers whether a thread may be created (false
// behaves like a failed thread start); null restores the default.
typedef bool (*LauncherPrepThreadStartFn)();
void launcher_prep_set_thread_start_hook_for_tests(LauncherPrepThreadStartFn fn);

// Starts a module's job with the busy display's heading and text (when no
// other job is busy and run is given); false when it did not start (the
// reason, for a failed thread start, in status_text).
bool launcher_job_start_module(LauncherModel* m, const char* heading, const char* text, LauncherModuleJobRun run,
                               LauncherModuleJobDone done, void* fn, int mode, const char* arg);

// Prepares the disc image at path (made the ROM first) with the callbacks
// the consoles' module keeps; nothing without them.
void launcher_model_start_prepare_disc(LauncherModel* m, const char* path);
void launcher_model_start_rebuild(LauncherModel* m);
void launcher_model_request_pgo_optimize(LauncherModel* m);
void launcher_model_pgo_confirm_accept(LauncherModel* m);
void launcher_model_pgo_confirm_cancel(LauncherModel* m);
void launcher_model_request_fmv_timing_optimize(LauncherModel* m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m);
void launcher_model_poll_prepare_disc(LauncherModel* m);

// ---- the disc preparation's outcome (its module answers; no module: no
// preparation is available, nothing was prepared, the path is "") ----
bool launcher_model_prepare_offered(const LauncherModel* m);
// A preparation or build finished and was kept (the setup's needed build).
bool launcher_model_disc_prepared(const LauncherModel* m);
// The program the last kept build made: the launcher relaunches into it and
// writes the setup's sidecar files beside it too.
const char* launcher_model_prepared_path(const LauncherModel* m);

// ---- BIOS ----
void launcher_model_refresh_bios_status(LauncherModel* m);
void launcher_model_set_bios_path(LauncherModel* m, const char* path);
void launcher_model_request_bios_path(LauncherModel* m, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* m);
void launcher_model_bios_confirm_cancel(LauncherModel* m);
bool launcher_model_bios_blocks_play(const LauncherModel* m);
void launcher_model_bios_play_prompt(LauncherModel* m);
void launcher_model_bios_play_cancel(LauncherModel* m);
void launcher_model_bios_play_use_openbios(LauncherModel* m);
void launcher_model_bios_play_generate(LauncherModel* m);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* m);
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m);
bool launcher_model_can_start_bios_regen(const LauncherModel* m);
void launcher_model_setup_start_bios_regen(LauncherModel* m);
void lm_bios_kick_generate(LauncherModel* m);
// The BIOS choice as its module keeps it (no module: no BIOS, nothing
// blocks, texts "").
bool launcher_model_bios_offered(const LauncherModel* m);
bool launcher_model_bios_unready(const LauncherModel* m);
bool launcher_model_bios_alert(const LauncherModel* m);
bool launcher_model_bios_needs_regen(const LauncherModel* m);
bool launcher_model_bios_confirm_open(const LauncherModel* m);
void launcher_model_bios_confirm_close(LauncherModel* m);
bool launcher_model_bios_play_prompt_open(const LauncherModel* m);
const char* launcher_model_bios_status(const LauncherModel* m);
const char* launcher_model_bios_pending_path(const LauncherModel* m);

// ---- setup wizard (the toolchain step is the setup module's) ----
bool launcher_model_setup_media_confirm_only(const LauncherModel* m);
bool launcher_model_can_finish_setup(const LauncherModel* m);
void launcher_model_finish_setup(LauncherModel* m);

// ---- disc sets (launcher_media.cpp) ----
int launcher_model_disc_count(const LauncherModel* m);
int launcher_model_disc_number(const LauncherModel* m, int i);
const char* launcher_model_disc_label(LauncherModel* m, int i);
const char* launcher_model_disc_path(const LauncherModel* m, int i);
bool launcher_model_disc_ready(const LauncherModel* m, int i);
int launcher_model_discs_ready_count(const LauncherModel* m);
int launcher_model_disc_selected(const LauncherModel* m);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i);
void launcher_model_select_disc(LauncherModel* m, int i);
void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path);
int launcher_model_autofill_sibling_discs(LauncherModel* m);
bool launcher_model_netplay_disc_ok(const LauncherModel* m);
// Why the mounted disc cannot be used for netplay (the identity's layout
// note, else its detail text); empty when it can, or when there is nothing
// to tell.
const char* np_disc_note(const LauncherModel* m);
// Hands a subchannel (SBI) file for the disc image to the console's module
// (see LauncherDiscSet::apply_sbi); false without one.
bool lm_apply_sbi(LauncherModel* m, const char* disc, const char* sbi, char* out, size_t cap);
// The disc bookkeeping and identity step of choosing a ROM.
void lm_update_disc_choice(LauncherModel* m);


