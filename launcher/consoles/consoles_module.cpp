/*
 * Connects the launcher's core to the console media code through one constant table of callbacks.
 * The core passes string keys for questions, events, texts and view parts; each callback compares
 * the key, serves the ones it knows from the model's LauncherConsolesState, and hands other
 * questions, events and texts to the BIOS functions. Drawing and disc preparation go on to
 * functions of their own. The table takes effect once launcher_consoles_register has passed its
 * address to the core.
 */
#include "launcher/consoles/consoles_module.h"

#include <cstring>

#include "launcher/consoles/consoles_state.h"
#include "launcher/consoles/psx_tables.h"
#include "launcher/launcher_extension.h"

namespace {

// The "password" key holds for either storage, a file of its own or a record in a save file, while
// "password_file" holds for the first alone.
bool ask(const LauncherModel* m, const char* q) {
  const LauncherConsolesState& s = *launcher_consoles_state(m);
  if (launcher_key_is(q, LauncherAsk::password)) return s.password_file || s.password_save_file;
  if (launcher_key_is(q, LauncherAsk::password_file)) return s.password_file;
  if (launcher_key_is(q, LauncherAsk::zapper)) return s.cap_zapper;
  if (launcher_key_is(q, LauncherAsk::sbi)) return s.sbi_handler != nullptr;
  if (launcher_key_is(q, LauncherAsk::prepare_disc)) return consoles_prepare_offered(m);
  if (launcher_key_is(q, LauncherAsk::disc_prepared)) return s.disc_prepared;
  return consoles_bios_ask(m, q);
}

// Returns false for a part it doesn't know, and for the password line when ask finds no password
// storage, so true means that something was drawn.
bool draw_part(LauncherModel* m, const LauncherTheme* th, const char* part, int index) {
  if (launcher_key_is(part, LauncherPart::password)) {
    if (!ask(m, "password")) return false;
    consoles_draw_password(m, *th);
  } else if (launcher_key_is(part, LauncherPart::memcards)) {
    consoles_draw_memcards(m, *th);
  } else if (launcher_key_is(part, LauncherPart::zapper)) {
    consoles_draw_zapper(m, *th);
  } else if (launcher_key_is(part, LauncherPart::tpak_body)) {
    pak_body_transfer(m, th, index);
  } else if (launcher_key_is(part, LauncherPart::psx_binds)) {
    draw_psx_binding_tables(m, *th, index);
  } else {
    return false;
  }
  return true;
}

// The two events matched here stop here: the BIOS handler doesn't get them.
void tell(LauncherModel* m, const char* e) {
  if (launcher_key_is(e, LauncherTell::disc_chosen))
    consoles_identify_disc(m);
  else if (launcher_key_is(e, LauncherTell::model_begin))
    launcher_consoles_forget(m);
  else
    consoles_bios_tell(m, e);
}

// The returned pointer leads into the model's record, so its text changes when the record does.
const char* text(const LauncherModel* m, const char* name) {
  if (launcher_key_is(name, LauncherText::prepared_path)) return launcher_consoles_state(m)->prepared_path;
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
