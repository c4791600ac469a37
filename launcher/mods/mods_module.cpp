#include "launcher/mods/mods_module.h"

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_ops.h"

namespace {

LauncherModuleState<LauncherModsPage> s_pages;

void model_init(LauncherModel* m, const LauncherGameDesc*) { s_pages.reset(m); }

bool close_allowed(LauncherModel* m) { return launcher_mods_apply_on_close(m); }

const LauncherExtension kModsModule = {
    .name = "mods", .model_init = model_init, .view = kViewMods, .draw_page = draw_mods_view, .close_allowed = close_allowed};

}  // namespace

LauncherModsPage* launcher_mods_page(const LauncherModel* m) { return &s_pages.of(m); }

void launcher_mods_register() { launcher_extension_register(&kModsModule); }
