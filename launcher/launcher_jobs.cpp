// The launcher's worker thread and its preparation jobs (disc prepare,
// rebuild, FMV optimise and timing, and the modules' own jobs), the BIOS
// choice with its generate-and-rebuild step, and the setup wizard's closing
// operations.
#include "launcher/launcher_jobs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

// Runs one preparation job at a time on a worker thread and applies its outcome to the model on
// the main thread. start_job copies callbacks and arguments into a shared record and starts
// prep_thread_main, which leaves progress and result there under g_prep_lock. The launcher has to
// keep calling launcher_model_poll_prepare_disc, since that call brings progress to the model,
// clears job_busy after a run and starts the rebuild that can follow a disc preparation. The BIOS
// and setup functions mostly pass questions and events to the extensions.
bool nonempty(const char* s) { return s && *s; }

// The single job slot. A non-null model marks it as taken, from start_job until the poll collects
// the outcome or launcher_prep_wait_and_release drops it.
PrepJob g_prep_job;
// Guards every field of g_prep_job that both threads touch after a start.
std::mutex g_prep_lock;
// The worker of the last job; joined before the next start and before the
// launcher returns.
std::thread g_prep_thread;
LauncherPrepThreadStartFn s_thread_start_hook = nullptr;

const char* or_default(const char* s, const char* fallback) { return nonempty(s) ? s : fallback; }

// Tells whether this kind has something to run, so that start_job can refuse before it touches the
// record or the model. For the disc preparation the extensions are asked with a null output, so no
// callbacks are handed over yet.
bool job_callback_present(const LauncherModel* m, int kind) {
  switch (kind) {
    case kPrepDisc: return launcher_extensions_job_start(m, kPrepDisc, nullptr);
    case kPrepRebuild: return m->rebuild != nullptr;
    case kPrepModule: return true;  // the module's run is checked at its start
    case kPrepPgo: return m->pgo_optimize != nullptr;
    case kPrepFmvTiming: return m->fmv_timing != nullptr;
  }
  return false;
}

// Fills the record, marks the model busy and starts the worker.
bool start_job(LauncherModel* m, int kind, const char* path, const char* heading, const char* text, int mode = 0,
               const char* arg = nullptr, LauncherModuleJobRun run = nullptr, LauncherModuleJobDone done = nullptr,
               void* fn = nullptr) {
  // Both refusals leave the model untouched, status text included. A caller that wants to show a
  // reason has to set it itself, as the rebuild does for a missing ROM.
  if (m->job_busy || !job_callback_present(m, kind)) return false;
  // The callbacks of a job a module keeps (the disc preparation).
  LauncherJobCallbacks handed{};
  if (kind == kPrepDisc) launcher_extensions_job_start(m, kind, &handed);
  // The join comes before the record is reset, because the worker reads path, kind and callbacks
  // from it without the lock. It also has to precede the assignment to g_prep_thread below:
  // assigning over a joinable std::thread terminates the program.
  if (g_prep_thread.joinable()) g_prep_thread.join();  // the previous worker has ended
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // A full reset, so that the done and updated flags or texts of the last job cannot be taken by
    // the poll as this job's.
    g_prep_job = PrepJob{};
    g_prep_job.model = m;
    g_prep_job.kind = kind;
    g_prep_job.progress = -1.0f;
    lm_copy_str(g_prep_job.path, sizeof g_prep_job.path, path);
    g_prep_job.mode = mode;
    lm_copy_str(g_prep_job.arg, sizeof g_prep_job.arg, arg);
    g_prep_job.prepare_disc = handed.plain;
    g_prep_job.prepare_disc_progress = handed.progress;
    g_prep_job.rebuild = m->rebuild;
    g_prep_job.pgo_optimize = m->pgo_optimize;
    g_prep_job.fmv_timing = m->fmv_timing;
    g_prep_job.module_run = run;
    g_prep_job.module_done = done;
    g_prep_job.module_fn = fn;
  }
  m->job_busy = true;
  m->job_anim = 0.0f;
  // Stays at -1 until a report with a fraction of 0 or more reaches the poll.
  m->job_progress = -1.0f;
  m->status_text[0] = 0;
  lm_copy_str(m->job_heading, sizeof m->job_heading, heading);
  lm_copy_str(m->job_text, sizeof m->job_text, text);
  bool started = false;
  if (!s_thread_start_hook || s_thread_start_hook()) {
    try {
      g_prep_thread = std::thread(prep_thread_main, &g_prep_job);
      started = true;
    } catch (const std::system_error&) {
    }
  }
  // A false answer from the hook and a std::system_error from the thread constructor both end
  // here. Clearing job_busy and the record's model makes a later start possible and lets
  // launcher_prep_job_pending answer false.
  if (!started) {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    g_prep_job.model = nullptr;
    m->job_busy = false;
    m->job_text[0] = 0;
    lm_copy_str(m->status_text, sizeof m->status_text, "Failed to start prepare thread.");
  }
  return started;
}

// Serves both a requested rebuild and the one chained after a disc preparation. Each builds from
// the current rom_path, so the chained one gets the path the preparation has just set. The result
// is ignored because a failed thread start leaves its message in status_text.
void start_rebuild_on(LauncherModel* m) {
  start_job(m, kPrepRebuild, m->rom_path, "", or_default(m->rebuild_text, "Building game\xE2\x80\xA6"));
}

}  // namespace

// ---- worker ----

void prep_progress_cb(void* job, float fraction, const char* text) {
  PrepJob* j = static_cast<PrepJob*>(job);
  if (!j) return;
  std::lock_guard<std::mutex> lock(g_prep_lock);
  // A negative fraction is stored, but the poll skips it and the display keeps the last known
  // value. A null or empty text keeps the previous one: 0.4 with "Copying", then 0.5 with no text,
  // shows 0.5 and still "Copying".
  j->progress = fraction;
  if (nonempty(text)) lm_copy_str(j->progress_text, sizeof j->progress_text, text);
  j->updated = 1;
}

// The worker's body. It reads path, kind and the callbacks without the lock, which holds because
// start_job writes them before the thread exists and joins the thread before writing them again.
void prep_thread_main(PrepJob* j) {
  // The callbacks write into local buffers, so the lock is not held during a long job and the poll
  // can go on reading progress. They start empty so that a callback that writes nothing yields
  // empty strings.
  char result[512] = "", message[256] = "";
  bool ok = false;
  const char* path = j->path;
  switch (j->kind) {
    case kPrepDisc:
      // The variant that reports progress wins when the module handed over both.
      if (j->prepare_disc_progress)
        ok = j->prepare_disc_progress(path, result, sizeof result, message, sizeof message, prep_progress_cb, j);
      else if (j->prepare_disc)
        ok = j->prepare_disc(path, result, sizeof result, message, sizeof message);
      else
        lm_copy_str(message, sizeof message, "No prepare callback.");
      break;
    case kPrepRebuild:
    case kPrepPgo:
    case kPrepFmvTiming: {
      LauncherJobFn fn = j->kind == kPrepRebuild ? j->rebuild : j->kind == kPrepPgo ? j->pgo_optimize : j->fmv_timing;
      if (fn)
        ok = fn(path, result, sizeof result, message, sizeof message, prep_progress_cb, j);
      else
        lm_copy_str(message, sizeof message,
                    j->kind == kPrepRebuild ? "No rebuild callback."
                    : j->kind == kPrepPgo   ? "No PGO optimize callback."
                                            : "No FMV timing optimize callback.");
      break;
    }
    case kPrepModule:
      // Passing the record also lets run report through prep_progress_cb, which takes it as its
      // job argument.
      if (j->module_run) ok = j->module_run(j, result, sizeof result, message, sizeof message);
      break;
  }
  // A callback may fill a buffer to its last byte; this guarantees a terminator before the copies
  // below.
  result[sizeof result - 1] = message[sizeof message - 1] = 0;
  // done is set in the same locked section as ok, result and message, so a poll that sees done
  // also sees the complete outcome.
  std::lock_guard<std::mutex> lock(g_prep_lock);
  j->ok = ok ? 1 : 0;
  std::memcpy(j->result, result, sizeof result);
  std::memcpy(j->message, message, sizeof message);
  j->done = 1;
}

void launcher_prep_wait_and_release() {
  // Joined without holding the lock: the worker needs it to report progress and to store its
  // result, and would otherwise never end. An outcome not polled by then is dropped.
  if (g_prep_thread.joinable()) g_prep_thread.join();
  std::lock_guard<std::mutex> lock(g_prep_lock);
  g_prep_job.model = nullptr;
}

// Stays true after the worker has finished, until the poll has collected the outcome.
bool launcher_prep_job_pending() {
  std::lock_guard<std::mutex> lock(g_prep_lock);
  return g_prep_job.model != nullptr;
}

void launcher_prep_set_thread_start_hook_for_tests(LauncherPrepThreadStartFn fn) { s_thread_start_hook = fn; }

// ---- starting jobs ----

bool launcher_job_start_module(LauncherModel* m, const char* heading, const char* text, LauncherModuleJobRun run,
                               LauncherModuleJobDone done, void* fn, int mode, const char* arg) {
  if (!m || !run) return false;
  // A module job gets an empty path; what it works on comes through fn, mode and arg.
  return start_job(m, kPrepModule, "", heading, text, mode, arg, run, done, fn);
}

void launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
  // Everything is tested before the ROM is changed, so a request refused here leaves the current
  // choice and its sidecar files alone.
  if (!m || m->job_busy || !nonempty(path) || !job_callback_present(m, kPrepDisc)) return;
  if (std::strcmp(path, m->rom_path) != 0) {
    std::string p = path;  // set_rom may overwrite the caller's buffer
    launcher_model_set_rom(m, p.c_str());
    lm_persist_setup_sidecars(m);
  }
  // rom_path holds the image whether or not it was changed above, while path may have been
  // overwritten by then.
  start_job(m, kPrepDisc, m->rom_path, "", or_default(m->prepare_text, "Preparing disc image\xE2\x80\xA6"));
}

void launcher_model_start_rebuild(LauncherModel* m) {
  // These refusals are silent; only the missing ROM below is told to the user.
  if (!m || m->job_busy || !m->rebuild) return;
  if (!m->rom_chosen) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Select a ROM before rebuilding.");
    return;
  }
  start_rebuild_on(m);
}

// Opens only the confirmation; launcher_model_pgo_confirm_accept starts the job.
void launcher_model_request_pgo_optimize(LauncherModel* m) {
  if (m && !m->job_busy && m->pgo_optimize) m->pgo_confirm_open = true;
}
void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
  if (m) m->pgo_confirm_open = false;
}
void launcher_model_pgo_confirm_accept(LauncherModel* m) {
  if (!m) return;
  // Closed first, so the dialog goes away even when a check below refuses. Busy state and callback
  // are tested again because they can have changed while it was open.
  m->pgo_confirm_open = false;
  if (m->job_busy || !m->pgo_optimize) return;
  if (!m->rom_chosen) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Select a disc image before optimizing FMV.");
    return;
  }
  start_job(m, kPrepPgo, m->rom_path, "Optimize FMV Playback",
            or_default(m->pgo_text, "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
}

// The same two steps as for the FMV optimise job, with a separate flag, callback and texts.
void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
  if (m && !m->job_busy && m->fmv_timing) m->fmv_timing_confirm_open = true;
}
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
  if (m) m->fmv_timing_confirm_open = false;
}
void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
  if (!m) return;
  m->fmv_timing_confirm_open = false;
  if (m->job_busy || !m->fmv_timing) return;
  if (!m->rom_chosen) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Select a disc image before applying FMV timing.");
    return;
  }
  start_job(m, kPrepFmvTiming, m->rom_path, "Apply FMV Timing Opt",
            or_default(m->fmv_timing_text, "Regenerating sources and rebuilding\xE2\x80\xA6"));
}

// ---- polling ----

void launcher_model_poll_prepare_disc(LauncherModel* m) {
  if (!m || !m->job_busy) return;
  // Advances per call, not by time, and returns to 0 once past 1, so a cycle takes about 50 polls.
  m->job_anim += 0.02f;
  if (m->job_anim > 1.0f) m->job_anim = 0.0f;
  int kind, ok;
  LauncherModuleJobDone module_done = nullptr;
  std::string result, message;
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // Nothing is taken when the record was released or belongs to another model.
    if (g_prep_job.model != m) return;
    // Handled before done is tested, so a last report still reaches job_text when the job has
    // ended since the previous poll.
    if (g_prep_job.updated) {
      if (g_prep_job.progress >= 0) m->job_progress = g_prep_job.progress;
      if (g_prep_job.progress_text[0]) lm_copy_str(m->job_text, sizeof m->job_text, g_prep_job.progress_text);
      g_prep_job.updated = 0;
    }
    if (!g_prep_job.done) return;
    kind = g_prep_job.kind;
    ok = g_prep_job.ok;
    module_done = g_prep_job.module_done;
    // The outcome is copied out and the lock released before anything acts on it, because a
    // follow-up start_job locks the same non-recursive mutex and clears the record. The limits are
    // one less than the record's buffers of 512 and 256.
    result.assign(g_prep_job.result, strnlen(g_prep_job.result, 511));
    message.assign(g_prep_job.message, strnlen(g_prep_job.message, 255));
    g_prep_job.model = nullptr;
  }
  // Has to be cleared before the steps below: start_job refuses while it is set, and the chained
  // rebuild or a module's done function may start a job.
  m->job_busy = false;
  m->job_progress = -1.0f;
  if (kind == kPrepModule) {
    if (module_done) module_done(m, ok != 0, result.c_str(), message.c_str());
    return;
  }
  // Success needs a non-empty result as well as ok. A rebuild that returns true without a result
  // falls through to the failure part and shows "Rebuild failed." unless it gave a message.
  if (ok && !result.empty() && kind != kPrepDisc) {
    launcher_extensions_job_end(m, kind, true, result.c_str());  // the sidecars go beside the build
    launcher_extensions_tell(m, LauncherTell::build_done);
    lm_persist_setup_sidecars(m);
    static const char* const kDone[] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
    static const char* const kRestart[] = {"Build complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                           "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                           "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"};
    // Maps the kind to the index of both tables: kPrepRebuild (1) to 0, kPrepPgo (3) to 1,
    // kPrepFmvTiming (4) to 2.
    int i = kind == kPrepRebuild ? 0 : kind == kPrepPgo ? 1 : 2;
    const char* own = i == 0 ? m->rebuilt_text : i == 1 ? m->pgo_done_text : m->fmv_timing_done_text;
    lm_copy_str(m->job_text, sizeof m->job_text, or_default(own, kDone[i]));
    m->status_text[0] = 0;
    // The restart text replaces the one just set, even where the host supplied its own.
    if (m->relaunch_after_build) {
      lm_copy_str(m->job_text, sizeof m->job_text, kRestart[i]);
      m->exit_action = 3;
    }
    return;
  }
  if (ok && !result.empty()) {  // disc prepared
    // The prepared image becomes the ROM before a chained rebuild reads rom_path.
    launcher_model_set_rom(m, result.c_str());
    m->status_text[0] = 0;
    // Without a following build the preparation is the end result and is reported to the
    // extensions here. Otherwise the report is left to the rebuild's outcome, which comes through
    // this function in a later poll.
    if (!m->build_after_prepare || !m->rebuild) {
      launcher_extensions_tell(m, LauncherTell::build_done);
      launcher_extensions_job_end(m, kind, true, result.c_str());
      lm_copy_str(m->job_text, sizeof m->job_text, or_default(m->prepared_text, "Disc ready."));
    } else {
      lm_copy_str(m->job_text, sizeof m->job_text,
                  or_default(m->prepared_text, "Sources ready \xE2\x80\x94 starting build\xE2\x80\xA6"));
      start_rebuild_on(m);
    }
    return;
  }
  launcher_extensions_job_end(m, kind, false, result.c_str());
  // Asked before build_failed is told, so nothing a module does on that event can change the
  // answer used below.
  bool regen = launcher_extensions_ask(m, LauncherAsk::bios_regen_requested);
  launcher_extensions_tell(m, LauncherTell::build_failed);
  m->job_text[0] = 0;
  // Indexed by kind, so the order has to follow PrepKind. Entry 2 is empty because kPrepModule has
  // returned above; kind 4 gives the FMV timing text.
  static const char* const kFailed[] = {"Disc prepare failed.", "Rebuild failed.", "", "FMV optimize failed.",
                                        "FMV timing apply failed."};
  lm_copy_str(m->status_text, sizeof m->status_text, or_default(message.c_str(), kFailed[kind]));
  if (regen || m->setup_needs_build) launcher_extensions_tell(m, LauncherTell::setup_open_media);
}

// ---- the disc preparation's outcome (kept by the module of disc-based consoles) ----

bool launcher_model_prepare_offered(const LauncherModel* m) {
  return m && launcher_extensions_ask(m, LauncherAsk::prepare_disc);
}
bool launcher_model_disc_prepared(const LauncherModel* m) {
  return m && launcher_extensions_ask(m, LauncherAsk::disc_prepared);
}
const char* launcher_model_prepared_path(const LauncherModel* m) {
  const char* t = m ? launcher_extensions_text(m, LauncherText::prepared_path) : nullptr;
  return t ? t : "";
}

// ---- BIOS (kept by the module of the consoles that run one) ----

namespace {

// No set and a single disc both pass. With three discs of which two can be opened, the answer is
// false.
bool media_set_ready(const LauncherModel* m) {
  return launcher_model_disc_count(m) < 2 || launcher_model_discs_ready_count(m) == launcher_model_disc_count(m);
}

// Consoles without discs pass at once. For the others only verdicts 0 and 3 are refused, which is
// wider than launcher_model_netplay_disc_ok, where the verdict has to be 1.
bool disc_accepted(const LauncherModel* m) {
  return !(m->profile && m->profile->disc_based) || (launcher_extensions_disc_identity(m).verdict != 0 && launcher_extensions_disc_identity(m).verdict != 3);
}

// Null guard shared by the one-line BIOS functions below; the BIOS state itself is kept behind the
// extensions.
void tell_bios(LauncherModel* m, LauncherTell event) {
  if (m) launcher_extensions_tell(m, event);
}

bool ask_bios(const LauncherModel* m, LauncherAsk question) { return m && launcher_extensions_ask(m, question); }

}  // namespace

void launcher_model_refresh_bios_status(LauncherModel* m) { tell_bios(m, LauncherTell::bios_refresh); }
// Sends the path as bios_set, while launcher_model_request_bios_path sends it as bios; the
// extensions make the difference, not this code.
void launcher_model_set_bios_path(LauncherModel* m, const char* path) {
  if (m) launcher_extensions_choose(m, LauncherChoice::bios_set, path);
}
void launcher_model_request_bios_path(LauncherModel* m, const char* path) {
  if (m) launcher_extensions_choose(m, LauncherChoice::bios, path);
}
void lm_bios_kick_generate(LauncherModel* m) { tell_bios(m, LauncherTell::bios_kick_generate); }
void launcher_model_bios_confirm_accept(LauncherModel* m) { tell_bios(m, LauncherTell::bios_confirm_accept); }
void launcher_model_bios_confirm_cancel(LauncherModel* m) { tell_bios(m, LauncherTell::bios_confirm_cancel); }
void launcher_model_bios_confirm_close(LauncherModel* m) { tell_bios(m, LauncherTell::bios_confirm_close); }
bool launcher_model_bios_blocks_play(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_blocks_play); }
void launcher_model_bios_play_prompt(LauncherModel* m) { tell_bios(m, LauncherTell::bios_play_prompt); }
void launcher_model_bios_play_cancel(LauncherModel* m) { tell_bios(m, LauncherTell::bios_play_cancel); }
void launcher_model_bios_play_use_openbios(LauncherModel* m) { tell_bios(m, LauncherTell::bios_play_use_openbios); }
void launcher_model_bios_play_generate(LauncherModel* m) { tell_bios(m, LauncherTell::bios_play_generate); }
bool launcher_model_setup_needs_bios_regen(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_setup_needs_regen); }
// Unlike the texts that go through bios_text, this one can be null, so callers have to test it.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* m) {
  return m ? launcher_extensions_text(m, LauncherText::bios_regen_blocker) : nullptr;
}
bool launcher_model_can_start_bios_regen(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_can_start_regen); }
void launcher_model_setup_start_bios_regen(LauncherModel* m) { tell_bios(m, LauncherTell::bios_start_regen); }

bool launcher_model_bios_offered(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios); }
bool launcher_model_bios_unready(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_unready); }
bool launcher_model_bios_alert(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_alert); }
bool launcher_model_bios_needs_regen(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_needs_regen); }
bool launcher_model_bios_confirm_open(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_confirm_open); }
bool launcher_model_bios_play_prompt_open(const LauncherModel* m) { return ask_bios(m, LauncherAsk::bios_play_prompt_open); }
// Turns a null model or a missing answer into "", so callers can use the text without a test.
static const char* bios_text(const LauncherModel* m, LauncherText name) {
  const char* t = m ? launcher_extensions_text(m, name) : nullptr;
  return t ? t : "";
}
const char* launcher_model_bios_status(const LauncherModel* m) { return bios_text(m, LauncherText::bios_status); }
const char* launcher_model_bios_pending_path(const LauncherModel* m) { return bios_text(m, LauncherText::bios_pending_path); }

// ---- setup wizard ----

bool launcher_model_setup_media_confirm_only(const LauncherModel* m) {
  return m && launcher_extensions_ask(m, LauncherAsk::setup) && !m->setup_needs_build && launcher_model_prepare_offered(m);
}

// The gate for leaving the wizard. A running job blocks it, because its outcome can still change
// the ROM and what counts as prepared.
bool launcher_model_can_finish_setup(const LauncherModel* m) {
  if (!m || m->job_busy) return false;
  if (!m->rom_chosen || !m->rom_path[0]) return false;
  if (launcher_model_bios_unready(m)) return false;
  if (!media_set_ready(m)) return false;
  if (m->setup_needs_build && !launcher_model_disc_prepared(m)) return false;
  if (m->profile && m->profile->disc_based) {
    if (!disc_accepted(m)) return false;
    // Netplay readiness counts only where netplay is offered; elsewhere an accepted disc is
    // enough.
    if (launcher_extensions_ask(m, LauncherAsk::netplay) && !launcher_extensions_disc_identity(m).netplay_ready) return false;
  }
  return true;
}

void launcher_model_finish_setup(LauncherModel* m) {
  // Checks again, so a call at the wrong moment has no effect. The sidecar files are written
  // before the extensions are told to close the setup.
  if (!launcher_model_can_finish_setup(m)) return;
  lm_persist_setup_sidecars(m);
  launcher_extensions_tell(m, LauncherTell::setup_close);
  m->job_text[0] = 0;
  m->status_text[0] = 0;
}
