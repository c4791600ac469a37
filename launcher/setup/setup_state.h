// The setup wizard module's part of the launcher's model: the descriptor's
// wizard switch and toolchain callbacks, whether the wizard shows, its
// toolchain step and the generate section's texts, one record per model
// (setup_state), reset by the module when the model is made; and the
// toolchain step's operations with their job.
#pragma once
#include <cstdint>

#include "launcher/launcher_desc.h"

struct LauncherModel;

struct LauncherSetupState {
  // From the descriptor: the wizard is offered; its toolchain step and the
  // host's toolchain callbacks (null unless the step is on).
  bool cap_setup_wizard;
  bool setup_toolchain_step;
  LauncherToolchainPresentFn toolchain_present;
  LauncherToolchainInstallFn toolchain_install;
  LauncherToolchainInfoFn toolchain_info;
  // The wizard's modal shows.
  bool setup_open;
  // The step shown: 0 the toolchain step, 1 the main step.
  int32_t toolchain_ok;
  bool toolchain_auto_download, toolchain_found, toolchain_info_ok, toolchain_update_skipped;
  char toolchain_version[64];
  char toolchain_latest[64];
  char toolchain_zip_path[512];
  // Texts and switches of the wizard's generate section (none of this
  // program's descriptor fields sets them: null and false mean the defaults).
  const char* setup_step_title;
  const char* setup_action_hint;
  const char* setup_action_label;
  bool setup_prepare_selected, setup_generate_rebuilds;
};

// The wizard's record of a model (made on the first ask).
LauncherSetupState& setup_state(const LauncherModel* m);

// The module record's hooks: the model reset from the descriptor, the
// core's questions ("setup", "setup_open", "setup_toolchain_missing") and
// news ("setup_open", "setup_open_media", "setup_open_toolchain",
// "setup_close").
void setup_model_init(LauncherModel* m, const LauncherGameDesc* d);
bool setup_ask(const LauncherModel* m, const char* question);
void setup_tell(LauncherModel* m, const char* event);

// ---- the toolchain step ----
// Next may be pressed: no toolchain step, or a usable toolchain, or a way
// to get one (automatic download or a chosen zip), and no job busy.
bool launcher_model_can_advance_toolchain(const LauncherModel* m);
// Uses the toolchain found, or starts the install job (zip, download or
// update); the reason goes into status_text when it cannot.
void launcher_model_start_ensure_toolchain(LauncherModel* m);
// Keeps the found toolchain although an update is offered.
void launcher_model_skip_toolchain_update(LauncherModel* m);
