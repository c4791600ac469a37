// The BIOS choice of consoles that run one: its check through the host's
// verifier, the switch that waits for a rebuild, PLAY's prompt and the setup
// wizard's rebuild for it. The core reaches these through the module's
// hooks (bios_* questions, news and texts, and the "bios" file choice).
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_model.h"
#include "launcher/lm_files.h"

namespace {

bool nonempty(const char* s) { return s && *s; }
const char* or_default(const char* s, const char* fallback) { return nonempty(s) ? s : fallback; }

// How one check came out. When called is false there was no verifier or its call failed, and the
// caller decides what that means.
struct BiosVerdict {
  bool called = false, ok = false, alert = false, needs_regen = false;
  std::string text;
};

// Hands the host's verifier a zeroed 172-byte record and decodes it by fixed offsets: ok at 0,
// alert at 4, text from 8, the rebuild flag at 168. The host must fill in the same layout.
BiosVerdict verify_bios(const LauncherConsolesState& s, const char* path) {
  BiosVerdict v;
  if (!s.bios_verify) return v;
  unsigned char rec[172] = {0};
  v.called = s.bios_verify(path ? path : "", rec);
  int32_t ok, alert, regen;
  // The integers are copied out because a byte array may not be read through an int32_t pointer.
  std::memcpy(&ok, rec, 4);
  std::memcpy(&alert, rec + 4, 4);
  std::memcpy(&regen, rec + 168, 4);
  v.ok = ok != 0;
  v.alert = alert != 0;
  v.needs_regen = regen != 0;
  // The text field spans 160 bytes (8 + 160 = 168). Reading at most 159 keeps an unterminated text
  // from running into the rebuild flag.
  v.text.assign(reinterpret_cast<const char*>(rec + 8), strnlen(reinterpret_cast<const char*>(rec + 8), 159));
  return v;
}

// Absolute form of a path (it need not exist); the path itself when the
// result would not fit the system's classic path limit.
std::string absolute_path(const char* path) {
  // With an error code the call reports failure here instead of throwing, and the path then goes
  // back as given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  std::string s = ec ? std::string(path) : p.lexically_normal().string();
  return (s.empty() || s.size() > 259) ? std::string(path) : s;
}

// With fewer than two discs there is no set to complete; otherwise each disc of the set must be
// ready.
bool media_set_ready(const LauncherModel* m) {
  return launcher_consoles_state(m)->disc_count < 2 ||
         launcher_model_discs_ready_count(m) == launcher_consoles_state(m)->disc_count;
}

// Consoles that are not disc-based pass; for the others the verdicts 0 and 3 count as not
// accepted.
bool disc_accepted(const LauncherModel* m) {
  return !(m->profile && m->profile->disc_based) || (launcher_consoles_state(m)->disc_identity.verdict != 0 && launcher_consoles_state(m)->disc_identity.verdict != 3);
}

// Works out the cached BIOS flags and status text again from settings.BiosPath. It saves nothing
// and leaves a waiting switch alone, so call it after each change of the path. The flags are
// cleared first, so an early return leaves the BIOS not ok unless it says otherwise.
void refresh(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  s.bios_ok = s.bios_status_alert = s.bios_needs_regen = false;
  s.bios_status[0] = 0;
  if (!s.cap_bios) {
    s.bios_ok = true;
    return;
  }
  const char* path = m->settings.BiosPath;
  if (s.bios_verify) {
    BiosVerdict v = verify_bios(s, path);
    if (!v.called) {
      lm_copy_str(s.bios_status, sizeof s.bios_status, "BIOS verification failed.");
      return;
    }
    s.bios_ok = v.ok;
    s.bios_status_alert = v.alert;
    // An empty path stands for OpenBIOS and is not marked for a rebuild, whatever the verifier
    // answers.
    s.bios_needs_regen = path[0] ? v.needs_regen : false;
    lm_copy_str(s.bios_status, sizeof s.bios_status, v.text.c_str());
    if (!path[0] && v.text.empty() && v.ok) lm_copy_str(s.bios_status, sizeof s.bios_status, "Using OpenBIOS.");
    return;
  }
  // Without a verifier the only test of a chosen file is that it exists.
  if (!path[0]) {
    s.bios_ok = true;
    lm_copy_str(s.bios_status, sizeof s.bios_status, "Using OpenBIOS.");
  } else if (lm_file_exists(path)) {
    s.bios_ok = true;
  } else {
    lm_copy_str(s.bios_status, sizeof s.bios_status, "BIOS file not found.");
  }
}

// Ends a waiting switch by keeping the new path, which is already in the settings. Clearing the
// flag is what stops a later restore_switch from undoing it.
void settle_switch(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!s.bios_restore_pending) return;
  s.bios_pending_path[0] = 0;
  s.bios_restore_pending = false;
  lm_persist_setup_sidecars(m);
}

// Puts the path from before the switch back. The flag guards it: with no switch waiting,
// bios_previous_path may be empty or stale and would overwrite a good setting.
void restore_switch(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!s.bios_restore_pending) return;
  lm_copy_str(m->settings.BiosPath, sizeof m->settings.BiosPath, s.bios_previous_path);
  s.bios_pending_path[0] = 0;
  s.bios_previous_path[0] = 0;
  s.bios_restore_pending = false;
  refresh(m);
  lm_persist_setup_sidecars(m);
}

// Makes a path final at once and drops any waiting switch, so a build that fails later has nothing
// to put back.
void store(LauncherModel* m, const std::string& path) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  lm_copy_str(m->settings.BiosPath, sizeof m->settings.BiosPath, path.c_str());
  s.bios_pending_path[0] = 0;
  s.bios_restore_pending = false;
  refresh(m);
  lm_persist_setup_sidecars(m);
}

void set_path(LauncherModel* m, const char* path) { store(m, nonempty(path) ? absolute_path(path) : std::string()); }

// Three outcomes: a path that passes is stored at once, a refused one only changes the status
// text, and one that needs a rebuild becomes a switch. The switch waits for the user's answer, or
// goes straight into the settings when the wizard is open.
void request_path(LauncherModel* m, const char* path) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  // absolute_path may return an overlong path unchanged, so the length is cut to 511 before the
  // path is compared, checked or stored.
  std::string cand = nonempty(path) ? absolute_path(path).substr(0, 511) : std::string();
  // File names are case-sensitive here: only the very same path is "the same".
  if (cand == m->settings.BiosPath) return;
  if (!s.bios_verify) {
    store(m, cand);
    return;
  }
  BiosVerdict v = verify_bios(s, cand.c_str());
  // A failed call is handled as a need for a rebuild, so a chosen file leads to the question
  // rather than being stored unchecked.
  if (!v.called) {
    v.ok = false;
    v.needs_regen = true;
    v.text = "BIOS verification failed.";
  }
  // Going back to OpenBIOS does not wait for a rebuild: it is stored or refused here, even if the
  // verdict asks for one.
  if (cand.empty()) {
    if (v.called && v.ok)
      store(m, cand);
    else if (!v.text.empty())
      lm_copy_str(s.bios_status, sizeof s.bios_status, v.text.c_str());
    return;
  }
  if (!v.needs_regen) {
    if (v.ok)
      set_path(m, cand.c_str());
    else if (!v.text.empty())
      lm_copy_str(s.bios_status, sizeof s.bios_status, v.text.c_str());
    return;
  }
  static const char kConfirm[] =
      "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
  lm_copy_str(s.bios_pending_path, sizeof s.bios_pending_path, cand.c_str());
  lm_copy_str(s.bios_status, sizeof s.bios_status, or_default(v.text.c_str(), kConfirm));
  // With the wizard closed the settings stay untouched until confirm_accept; only the pending path
  // is remembered.
  if (!launcher_extensions_ask(m, LauncherAsk::setup_open)) {
    s.bios_confirm_open = true;
    return;
  }
  // Only the first of several switches records the old path. With A in use, choosing B and then C
  // keeps A as the path to restore; recording again would leave B, which was never built in.
  if (!s.bios_restore_pending)
    lm_copy_str(s.bios_previous_path, sizeof s.bios_previous_path, m->settings.BiosPath);
  lm_copy_str(m->settings.BiosPath, sizeof m->settings.BiosPath, cand.c_str());
  s.bios_restore_pending = true;
  refresh(m);
  // The refresh has just replaced the status text, so the message is written again if that left it
  // empty.
  if (!s.bios_status[0]) lm_copy_str(s.bios_status, sizeof s.bios_status, or_default(v.text.c_str(), kConfirm));
}

// Closes the wizard and both prompts, then takes one of three ways: the toolchain page, the
// prepare job or the media page. A waiting switch survives only where a build can still follow;
// otherwise it is undone here.
void kick_generate(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  launcher_extensions_tell(m, LauncherTell::setup_close);
  s.bios_confirm_open = s.bios_play_prompt_open = false;
  if (launcher_extensions_ask(m, LauncherAsk::setup_toolchain_missing)) {
    if (s.bios_regen_requested || m->setup_needs_build) {
      launcher_extensions_tell(m, LauncherTell::setup_open_toolchain);
      s.bios_regen_requested = false;
    } else {
      restore_switch(m);
    }
    return;
  }
  if (m->rom_chosen && consoles_prepare_offered(m)) {
    lm_persist_setup_sidecars(m);
    // The start call gets its own copy, so it does not depend on m->rom_path staying unchanged
    // while it runs.
    std::string rom = m->rom_path;
    launcher_model_start_prepare_disc(m, rom.c_str());
    return;
  }
  // No job can start without a disc image or the prepare step, so no build news would come to end
  // the switch.
  restore_switch(m);
  launcher_extensions_tell(m, LauncherTell::setup_open_media);
  s.bios_regen_requested = false;
}

// Generate when the setup wizard serves the model, else the switch goes back.
void generate_or_restore(LauncherModel* m) {
  if (launcher_extensions_ask(m, LauncherAsk::setup)) {
    kick_generate(m);
    return;
  }
  restore_switch(m);
  launcher_consoles_state(m)->bios_regen_requested = false;
}

// Turns the pending path into a waiting switch. The old path must be saved before the setting is
// overwritten, and the flag set before generate_or_restore, because restore_switch does nothing
// without it. While a job runs the answer is ignored and the question stays open.
void confirm_accept(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (m->job_busy) return;
  s.bios_confirm_open = false;
  lm_copy_str(s.bios_previous_path, sizeof s.bios_previous_path, m->settings.BiosPath);
  lm_copy_str(m->settings.BiosPath, sizeof m->settings.BiosPath, s.bios_pending_path);
  s.bios_restore_pending = true;
  refresh(m);
  generate_or_restore(m);
}

// The settings were not changed while the question was open, so dropping the pending path is
// enough. The refresh replaces the question's status text with that of the BIOS in use.
void confirm_cancel(LauncherModel* m) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  s.bios_confirm_open = false;
  s.bios_pending_path[0] = 0;
  if (s.bios_regen_requested) {
    s.bios_regen_requested = false;
    launcher_extensions_tell(m, LauncherTell::setup_open);
  }
  refresh(m);
}

// Holds PLAY back only when an accepted disc image and a BIOS path are both present. With
// OpenBIOS, meaning an empty path, it does not block.
bool blocks_play(const LauncherModel* m) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!s.cap_bios || m->job_busy || !m->rom_chosen || std::strcmp(m->rom_size_text, "--") == 0) return false;
  if (!disc_accepted(m) || !m->settings.BiosPath[0]) return false;
  return s.bios_needs_regen || !s.bios_ok;
}

bool setup_needs_regen(const LauncherModel* m) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  return launcher_extensions_ask(m, LauncherAsk::setup) && s.cap_bios && m->settings.BiosPath[0] && s.bios_needs_regen;
}

// Gives the first reason that applies, in the order tested. Null means either that nothing blocks
// or that no rebuild is needed, so can_start_regen tests the need separately.
const char* regen_blocker(const LauncherModel* m) {
  if (!setup_needs_regen(m)) return nullptr;
  if (m->job_busy) return "Wait for the current job to finish";
  if (!consoles_prepare_offered(m)) return "Generate is unavailable (project/SDK not found)";
  if (!m->rom_chosen || !m->rom_path[0] || std::strcmp(m->rom_size_text, "--") == 0) return "Select a disc image first";
  if (!media_set_ready(m)) return "Locate every disc of the set first";
  if (!disc_accepted(m)) return "Disc image not accepted";
  return nullptr;
}

bool can_start_regen(const LauncherModel* m) { return setup_needs_regen(m) && !regen_blocker(m); }

}  // namespace

// Without a descriptor the capability and verifier already in the state stay. Both must be set
// before the refresh, which reads them.
void consoles_bios_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (d) {
    s.cap_bios = d->bios;
    s.bios_verify = d->bios_verify;
  }
  refresh(m);
  // The wizard opens at the start for a BIOS that fails its check without
  // needing a rebuild (when it made its own start first, it missed this).
  if (s.cap_bios && !s.bios_ok && !s.bios_needs_regen && launcher_extensions_ask(m, LauncherAsk::setup))
    launcher_extensions_tell(m, LauncherTell::setup_open);
}

// Answers from the state of the last refresh without running the verifier, so it is cheap to ask
// repeatedly. An unknown question gets false.
bool consoles_bios_ask(const LauncherModel* m, const char* q) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  if (launcher_key_is(q, LauncherAsk::bios)) return s.cap_bios;
  if (launcher_key_is(q, LauncherAsk::bios_unready)) return s.cap_bios && !s.bios_ok;
  if (launcher_key_is(q, LauncherAsk::bios_alert)) return s.bios_status_alert;
  if (launcher_key_is(q, LauncherAsk::bios_needs_regen)) return s.bios_needs_regen;
  if (launcher_key_is(q, LauncherAsk::bios_blocks_play)) return blocks_play(m);
  if (launcher_key_is(q, LauncherAsk::bios_regen_requested)) return s.bios_regen_requested;
  if (launcher_key_is(q, LauncherAsk::bios_confirm_open)) return s.bios_confirm_open;
  if (launcher_key_is(q, LauncherAsk::bios_play_prompt_open)) return s.bios_play_prompt_open;
  if (launcher_key_is(q, LauncherAsk::bios_setup_needs_regen)) return setup_needs_regen(m);
  if (launcher_key_is(q, LauncherAsk::bios_can_start_regen)) return can_start_regen(m);
  return false;
}

void consoles_bios_tell(LauncherModel* m, const char* e) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (launcher_key_is(e, LauncherTell::bios_refresh)) {
    refresh(m);
  } else if (launcher_key_is(e, LauncherTell::bios_confirm_accept)) {
    confirm_accept(m);
  } else if (launcher_key_is(e, LauncherTell::bios_confirm_cancel)) {
    confirm_cancel(m);
  } else if (launcher_key_is(e, LauncherTell::bios_confirm_close)) {
    s.bios_confirm_open = false;
  } else if (launcher_key_is(e, LauncherTell::bios_play_prompt)) {
    s.bios_play_prompt_open = true;
  } else if (launcher_key_is(e, LauncherTell::bios_play_cancel)) {
    s.bios_play_prompt_open = false;
  } else if (launcher_key_is(e, LauncherTell::bios_play_use_openbios)) {
    s.bios_play_prompt_open = false;
    request_path(m, "");
  } else if (launcher_key_is(e, LauncherTell::bios_play_generate)) {
    s.bios_play_prompt_open = false;
    // A running job turns the request into a plain close of the prompt.
    if (!m->job_busy) generate_or_restore(m);
  } else if (launcher_key_is(e, LauncherTell::bios_start_regen)) {
    if (!can_start_regen(m)) return;
    // Must be asked before kick_generate, which closes the wizard. The flag lets the toolchain
    // step return to the wizard and a cancelled question reopen it.
    if (launcher_extensions_ask(m, LauncherAsk::setup_open)) s.bios_regen_requested = true;
    kick_generate(m);
  } else if (launcher_key_is(e, LauncherTell::bios_kick_generate)) {
    kick_generate(m);
  } else if (launcher_key_is(e, LauncherTell::build_done)) {
    settle_switch(m);
    s.bios_regen_requested = false;
  } else if (launcher_key_is(e, LauncherTell::build_failed)) {
    restore_switch(m);
    s.bios_regen_requested = false;
  }
}

const char* consoles_bios_text(const LauncherModel* m, const char* name) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  if (launcher_key_is(name, LauncherText::bios_status)) return s.bios_status;
  if (launcher_key_is(name, LauncherText::bios_pending_path)) return s.bios_pending_path;
  if (launcher_key_is(name, LauncherText::bios_regen_blocker)) return regen_blocker(m);
  return nullptr;
}

// The first choice goes through the check and may wait for a rebuild; the second stores the path
// directly, and the verifier then only sets the flags and status.
void consoles_bios_choose(LauncherModel* m, const char* what, const char* path) {
  if (launcher_key_is(what, LauncherChoice::bios))
    request_path(m, path);
  else if (launcher_key_is(what, LauncherChoice::bios_set))
    set_path(m, path);
}
