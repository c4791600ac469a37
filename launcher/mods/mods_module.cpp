/*
 * Plugs the mods pages into the launcher core through one static extension record: the core resets
 * the per-model page state, draws the view, and puts questions and requests by key, which are
 * answered from the host's mods table.
 */
#include "launcher/mods/mods_module.h"

#include <cstring>

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_ops.h"

namespace {

LauncherModuleState<LauncherModsPage> s_pages;

void model_init(LauncherModel* m, const LauncherGameDesc*) { s_pages.reset(m); }

bool close_allowed(LauncherModel* m) { return launcher_mods_apply_on_close(m); }

bool ask(const LauncherModel* m, const char* q) {
  const RecompLauncherCModCallbacks* t = mods_table(m);
  // The mods key asks whether a table exists at all, while the camera key needs an enabled feature
  // with camera input.
  if (launcher_key_is(q, LauncherAsk::mods)) return t != nullptr;
  if (launcher_key_is(q, LauncherAsk::mods_camera)) return mods_camera_feature_enabled(t);
  return false;
}

bool request(LauncherModel* m, const char* action, char* out, size_t cap) {
  if (launcher_key_is(action, LauncherRequest::apply_lobby_mods)) return launcher_mods_apply_lobby(m, out, cap);
  // An action this module does not handle counts as success, so it does not block the requester.
  return true;
}

const LauncherExtension kModsModule = {.name = "mods",
                                       .model_init = model_init,
                                       .view = kViewMods,
                                       .draw_page = draw_mods_view,
                                       .close_allowed = close_allowed,
                                       .play_allowed = launcher_mods_apply_for_play,
                                       .ask = ask,
                                       .request = request};

}  // namespace

LauncherModsPage* launcher_mods_page(const LauncherModel* m) { return &s_pages.of(m); }

void launcher_mods_register() { launcher_extension_register(&kModsModule); }
