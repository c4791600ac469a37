/*
 * Keeps the setup wizard's state for each launcher model and decides when the wizard opens and
 * whether its toolchain step is done. setup_model_init sets the starting state from the game
 * description and must come first; setup_ask and setup_tell then let other modules read and steer
 * it by key. The toolchain step runs as a launcher job: launcher_model_start_ensure_toolchain
 * picks a mode, run_install calls the host on the worker, and install_done writes the outcome back
 * to the state and the model's texts.
 */
#include "launcher/setup/setup_state.h"

#include <cstring>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

LauncherModuleState<LauncherSetupState> s_states;

bool nonempty(const char* s) { return s && *s; }

// A true toolchain_info_ok means that an update is on offer, not just that versions were read.
bool update_due(const LauncherSetupState& st) { return st.toolchain_info_ok && !st.toolchain_update_skipped; }

// The install job on the worker: the host's callback copied at the start.
bool run_install(PrepJob* j, char* result, size_t result_size, char* message, size_t message_size) {
  // The callback travels as a plain pointer, so this cast must name the same type that
  // launcher_model_start_ensure_toolchain cast from.
  auto install = reinterpret_cast<LauncherToolchainInstallFn>(j->module_fn);
  if (!install) {
    lm_copy_str(message, message_size, "No toolchain ensure callback.");
    return false;
  }
  bool ok = install(j->mode, j->arg[0] ? j->arg : nullptr, message, message_size, prep_progress_cb, j);
  if (ok) lm_copy_str(result, result_size, "ok");
  return ok;
}

// Success clears toolchain_info_ok, so the update no longer counts as due and the step can be
// passed. Failure leaves the toolchain state alone, so the user can try again.
void install_done(LauncherModel* m, bool ok, const char*, const char* message) {
  LauncherSetupState& st = setup_state(m);
  m->job_heading[0] = 0;
  if (ok) {
    st.toolchain_update_skipped = false;
    st.toolchain_found = true;
    st.toolchain_info_ok = false;
    st.toolchain_ok = 1;
    m->status_text[0] = 0;
    lm_copy_str(m->job_text, sizeof m->job_text, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
  } else {
    m->job_text[0] = 0;
    lm_copy_str(m->status_text, sizeof m->status_text,
                nonempty(message) ? message : "Toolchain install failed.");
  }
}

}  // namespace

// Hands out changeable state even for a const model; setup_ask relies on this to record a
// toolchain it has just found.
LauncherSetupState& setup_state(const LauncherModel* m) { return s_states.of(m); }

void setup_model_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherSetupState& st = s_states.reset(m);
  st.toolchain_ok = 1;
  st.toolchain_auto_download = true;
  if (d) {
    st.cap_setup_wizard = d->setup_wizard;
    if (d->setup_wizard && d->setup_toolchain_step) {
      st.setup_toolchain_step = true;
      st.toolchain_present = d->toolchain_present;
      st.toolchain_install = d->toolchain_install;
      st.toolchain_info = d->toolchain_info;
    }
  }
  // A BIOS that is unready but only needs regenerating does not open the wizard by itself.
  if (st.cap_setup_wizard &&
      (!m->rom_chosen || std::strcmp(m->rom_size_text, "--") == 0 ||
       (launcher_extensions_ask(m, LauncherAsk::bios_unready) && !launcher_extensions_ask(m, LauncherAsk::bios_needs_regen)) || (d && d->force_setup)))
    st.setup_open = true;
  if (st.setup_toolchain_step) {
    st.toolchain_found = st.toolchain_present && st.toolchain_present();
    if (!st.toolchain_found) {
      if (d && d->setup_status_text) lm_copy_str(m->job_text, sizeof m->job_text, d->setup_status_text());
    } else if (st.toolchain_info) {
      char version[64] = {0}, latest[64] = {0};
      st.toolchain_info_ok = st.toolchain_info(version, sizeof version, latest, sizeof latest);
      // The callback may return false and still fill in the version, so the texts are kept in that
      // case too.
      if (st.toolchain_info_ok || version[0]) {
        lm_copy_str(st.toolchain_version, sizeof st.toolchain_version, version);
        lm_copy_str(st.toolchain_latest, sizeof st.toolchain_latest, latest);
      }
    }
    // Needs setup_open decided above. With the wizard closed this is 1; with it open, a missing
    // toolchain or an offered update gives 0, and a found one with no update gives 1.
    st.toolchain_ok = !st.setup_open ? 1 : (!st.toolchain_found ? 0 : (st.toolchain_info_ok ? 0 : 1));
  } else {
    st.toolchain_ok = 1;
    st.toolchain_found = true;
  }
}

bool setup_ask(const LauncherModel* m, const char* q) {
  LauncherSetupState& st = setup_state(m);
  if (launcher_key_is(q, LauncherAsk::setup)) return st.cap_setup_wizard;
  if (launcher_key_is(q, LauncherAsk::setup_open)) return st.setup_open;
  if (launcher_key_is(q, LauncherAsk::setup_toolchain_missing)) {
    if (!st.setup_toolchain_step) return false;
    // Asks the host again, since a toolchain may have appeared after init. The flag is only ever
    // raised here.
    if (st.toolchain_present && st.toolchain_present()) st.toolchain_found = true;
    return !st.toolchain_found;
  }
  return false;
}

void setup_tell(LauncherModel* m, const char* e) {
  LauncherSetupState& st = setup_state(m);
  if (launcher_key_is(e, LauncherTell::setup_open)) {
    st.setup_open = true;
  } else if (launcher_key_is(e, LauncherTell::setup_open_media)) {
    st.setup_open = true;
    st.toolchain_ok = 1;
  } else if (launcher_key_is(e, LauncherTell::setup_open_toolchain)) {
    st.setup_open = true;
    st.toolchain_ok = 0;
  } else if (launcher_key_is(e, LauncherTell::setup_close)) {
    st.setup_open = false;
  }
}

// ---- the toolchain step ----

bool launcher_model_can_advance_toolchain(const LauncherModel* m) {
  if (!m) return false;
  const LauncherSetupState& st = setup_state(m);
  if (!st.setup_toolchain_step) return true;
  if (m->job_busy) return false;
  // Past this line something must be installed, so there has to be a source for it. With an update
  // due, automatic download off and no zip chosen, the answer is false until the update is
  // skipped.
  if (!update_due(st) && st.toolchain_found) return true;
  return st.toolchain_auto_download || st.toolchain_zip_path[0];
}

void launcher_model_start_ensure_toolchain(LauncherModel* m) {
  if (!m || m->job_busy) return;
  LauncherSetupState& st = setup_state(m);
  if (!st.setup_toolchain_step) {
    st.toolchain_found = true;
    st.toolchain_ok = 1;
    return;
  }
  bool due = update_due(st);
  if (!due && (st.toolchain_found || (st.toolchain_present && st.toolchain_present()))) {
    st.toolchain_found = true;
    lm_copy_str(m->job_text, sizeof m->job_text, "Using existing portable toolchain.");
    st.toolchain_ok = 1;
    m->status_text[0] = 0;
    return;
  }
  if (!st.toolchain_install) {
    lm_copy_str(m->status_text, sizeof m->status_text, "Toolchain install is not available in this build.");
    return;
  }
  if (!st.toolchain_auto_download && !st.toolchain_zip_path[0]) {
    lm_copy_str(m->status_text, sizeof m->status_text,
                "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
    return;
  }
  // Mode 0 installs from the zip, 1 downloads a first toolchain and 2 downloads an update.
  // Automatic download wins over a chosen zip, whose path is then not passed on.
  int mode = !st.toolchain_auto_download ? 0 : due ? 2 : 1;
  const char* heading = mode == 2 ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6";
  const char* text = mode == 0   ? "Installing toolchain from zip\xE2\x80\xA6"
                     : mode == 1 ? "Downloading portable cmake/clang\xE2\x80\xA6"
                                 : "Downloading toolchain update\xE2\x80\xA6";
  launcher_job_start_module(m, heading, text, run_install, install_done,
                            reinterpret_cast<void*>(st.toolchain_install), mode,
                            mode == 0 ? st.toolchain_zip_path : nullptr);
}

void launcher_model_skip_toolchain_update(LauncherModel* m) {
  if (!m) return;
  LauncherSetupState& st = setup_state(m);
  if (!st.setup_toolchain_step || !st.toolchain_found || !st.toolchain_info_ok) return;
  // Only the skip flag changes; toolchain_info_ok stays set, and a later successful install clears
  // the flag.
  st.toolchain_update_skipped = true;
  lm_copy_str(m->job_text, sizeof m->job_text, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
  st.toolchain_ok = 1;
  m->status_text[0] = 0;
}
