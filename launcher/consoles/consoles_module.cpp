#include "launcher/consoles/consoles_module.h"

#include <cstring>

#include "launcher/consoles/consoles_state.h"
#include "launcher/consoles/psx_tables.h"
#include "launcher/launcher_extension.h"

namespace {

bool ask(const LauncherModel* m, const char* q) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  if (!std::strcmp(q, "password")) return s.password_file || s.password_save_file;
  if (!std::strcmp(q, "password_file")) return s.password_file;
  if (!std::strcmp(q, "zapper")) return s.cap_zapper;
  if (!std::strcmp(q, "sbi")) return s.sbi_handler != nullptr;
  if (!std::strcmp(q, "prepare_disc")) return consoles_prepare_offered(m);
  if (!std::strcmp(q, "disc_prepared")) return s.disc_prepared;
  return consoles_bios_ask(m, q);
}

bool draw_part(LauncherModel* m, const LauncherTheme* th, const char* part, int index) {
  if (!std::strcmp(part, "password")) {
    if (!ask(m, "password")) return false;
    consoles_draw_password(m, *th);
  } else if (!std::strcmp(part, "memcards")) {
    consoles_draw_memcards(m, *th);
  } else if (!std::strcmp(part, "zapper")) {
    consoles_draw_zapper(m, *th);
  } else if (!std::strcmp(part, "tpak_body")) {
    pak_body_transfer(m, th, index);
  } else if (!std::strcmp(part, "psx_binds")) {
    draw_psx_binding_tables(m, *th, index);
  } else {
    return false;
  }
  return true;
}

void tell(LauncherModel* m, const char* e) {
  if (!std::strcmp(e, "disc_chosen"))
    consoles_identify_disc(m);
  else if (!std::strcmp(e, "model_begin"))
    launcher_consoles_forget(m);
  else
    consoles_bios_tell(m, e);
}

const char* text(const LauncherModel* m, const char* name) {
  if (!std::strcmp(name, "prepared_path")) return launcher_consoles_state(m)->prepared_path;
  return consoles_bios_text(m, name);
}

const LauncherDiscIdentity* disc_identity(const LauncherModel* m) { return &launcher_consoles_state(m)->disc_identity; }

const LauncherExtension kConsolesModule = {.name = "consoles",
                                           .model_init = consoles_media_init,
                                           .view = -1,
                                           .ask = ask,
                                           .tell = tell,
                                           .request = nullptr,
                                           .draw_part = draw_part,
                                           .text = text,
                                           .choose = consoles_bios_choose,
                                           .console_binds = &kConsoleKeyBinds,
                                           .disc_identity = disc_identity,
                                           .disc_set = &kConsoleDiscSet,
                                           .job_start = consoles_job_start,
                                           .job_end = consoles_job_end};

}  // namespace

void launcher_consoles_register() { launcher_extension_register(&kConsolesModule); }
