// The disc preparation of a model: the descriptor's prepare callbacks, which
// the core's worker gets for its disc jobs, and the outcome the worker's jobs
// leave (the disc was prepared, the program a build made), read by the
// setup's checks, its sidecar files and the relaunch after a build.
#include <cstring>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "launcher/lm_files.h"

void consoles_prep_init(LauncherModel* m, const LauncherGameDesc* d) {
  LauncherConsolesState& s = *launcher_consoles_state(m);
  if (d && d->setup_wizard) {
    s.prepare_disc = d->prepare_disc;
    s.prepare_disc_progress = d->prepare_disc_progress;
  }
}

bool consoles_prepare_offered(const LauncherModel* m) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  return s.prepare_disc || s.prepare_disc_progress;
}

bool consoles_job_start(const LauncherModel* m, int kind, LauncherJobCallbacks* out) {
  if (kind != kPrepDisc || !consoles_prepare_offered(m)) return false;
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  out->plain = s.prepare_disc;
  out->progress = s.prepare_disc_progress;
  return true;
}

void consoles_job_end(LauncherModel* m, int kind, bool ok, const char* result) {
  if (!ok) return;
  LauncherConsolesState& s = *launcher_consoles_state(m);
  s.disc_prepared = true;
  // A prepared disc becomes the ROM; the other jobs build the program.
  if (kind != kPrepDisc) lm_copy_str(s.prepared_path, sizeof s.prepared_path, result);
}
