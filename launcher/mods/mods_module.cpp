#include "launcher/mods/mods_module.h"

#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_ops.h"

namespace {

struct PageSlot {
  const LauncherModel* model;
  LauncherModsPage page;
};
PageSlot s_pages[8];
int s_next = 0;

void model_init(LauncherModel* m) { *launcher_mods_page(m) = LauncherModsPage{}; }

bool close_allowed(LauncherModel* m) { return launcher_mods_apply_on_close(m); }

const LauncherExtension kModsModule = {
    .name = "mods", .model_init = model_init, .view = kViewMods, .draw_page = draw_mods_view, .close_allowed = close_allowed};

}  // namespace

LauncherModsPage* launcher_mods_page(const LauncherModel* m) {
  for (PageSlot& s : s_pages)
    if (s.model == m) return &s.page;
  PageSlot& s = s_pages[s_next];
  s_next = (s_next + 1) % 8;
  s.model = m;
  s.page = LauncherModsPage{};
  return &s.page;
}

void launcher_mods_register() { launcher_extension_register(&kModsModule); }
