// Disc sets, memory cards, Transfer Paks and the game password record,
// through the model operations, on files made here.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/consoles/consoles_module.h"
#include "launcher/consoles/consoles_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_jobs.h"
#include "tests/kit/special_files.h"
#include "tests/launcher/launcher_fixture.h"

namespace {

class Media : public lt::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    launcher_consoles_register();  // the module keeping cards and passwords
  }
  std::string file(const std::string& name) { return tmp_.write(name, std::string("x")).string(); }
  LauncherGameDesc d_ = lt::snes_desc();
};

TEST_F(Media, SiblingDiscsAreFoundFromTheFirstOne) {
  std::string d1 = file("Game (Disc 1).cue"), d2 = file("Game (Disc 2).cue");
  file("run_disc2.cue");
  std::string r1 = path("run_disc1.cue");
  LauncherDiscEntry set[] = {{0, nullptr, "missing1.cue"}, {0, nullptr, "missing2.cue"}};
  d_.discs = set;
  d_.disc_count = 2;
  auto m = make_model(&d_);
  EXPECT_EQ(launcher_model_disc_count(m.get()), 2);
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 1), "Disc 2");
  EXPECT_STREQ(launcher_model_disc_label(m.get(), 2), "");
  EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 0), "missing1.cue");
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0) << "no disc opens yet";
  launcher_model_set_disc_path(m.get(), 0, d1.c_str());
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 1)), d2);
  EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 2);
  // "disc1" without a blank works as well.
  auto m2 = make_model(&d_);
  file("run_disc1.cue");
  launcher_model_set_disc_path(m2.get(), 0, r1.c_str());
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m2.get()), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(m2.get(), 1)), path("run_disc2.cue"));
  // "Disc 10" is not disc 1.
  auto m3 = make_model(&d_);
  std::string ten = file("Game (Disc 10).cue");
  launcher_model_set_disc_path(m3.get(), 0, ten.c_str());
  EXPECT_EQ(launcher_model_autofill_sibling_discs(m3.get()), 0);
}

TEST_F(Media, AModelInitialisedAgainForgetsItsFormerDiscSet) {
  std::string cue1 = file("a.cue"), cue2 = file("b.cue"), other = file("c.iso");
  LauncherDiscEntry set[] = {{1, nullptr, cue1.c_str()}, {2, nullptr, cue2.c_str()}};
  d_.discs = set;
  d_.disc_count = 2;
  auto m = make_model(&d_, nullptr, cue2.c_str());
  ASSERT_EQ(launcher_model_disc_selected(m.get()), 1);
  // The same model again, its settings on disc 1 and a file of no disc:
  // that file is disc 1's, and disc 2 keeps its default.
  LauncherSettings s = m->settings;
  s.DiscSlot = 1;
  launcher_model_init(m.get(), &s, &d_, other.c_str());
  EXPECT_EQ(launcher_model_disc_selected(m.get()), 0);
  EXPECT_EQ(m->settings.DiscSlot, 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 0)), other);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 1)), cue2);
}

TEST_F(Media, SavedMediaReachTheDescriptorsCallbacks) {
  static std::string s_seen;
  s_seen.clear();
  d_.host_user = &s_seen;
  d_.media_saved = [](void* u, const char* rom, const char* bios) {
    *static_cast<std::string*>(u) += std::string("media ") + rom + "|" + bios + ";";
  };
  d_.discs_saved = [](void* u, const char* const* discs, int n, const char* bios) {
    std::string& out = *static_cast<std::string*>(u);
    out += "discs";
    for (int i = 0; i < n; ++i) out += std::string(" ") + discs[i];
    out += std::string("|") + bios + ";";
    return 7;
  };
  // One cartridge: the ROM.
  std::string rom = file("g.sfc");
  EXPECT_EQ(lm_persist_setup_sidecars(make_model(&d_, nullptr, rom.c_str()).get()), 0);
  EXPECT_EQ(s_seen, "media " + rom + "|;");
  // A set of two discs: every disc, and the disc callback's answer.
  s_seen.clear();
  std::string cue1 = file("a.cue");
  LauncherDiscEntry set[] = {{1, nullptr, cue1.c_str()}, {2, nullptr, "b.cue"}};
  d_.discs = set;
  d_.disc_count = 2;
  EXPECT_EQ(lm_persist_setup_sidecars(make_model(&d_, nullptr, cue1.c_str()).get()), 7);
  EXPECT_EQ(s_seen, "discs " + cue1 + " b.cue|;");
}

TEST_F(Media, ChoosingAFileSelectsItsDiscOrStoresIt) {
  std::string cue1 = file("a.cue"), cue2 = file("b.cue"), bin2 = file("b.bin"), other = file("c.iso");
  LauncherDiscEntry set[] = {{1, "Disc A", cue1.c_str()}, {2, nullptr, cue2.c_str()}};
  d_.discs = set;
  d_.disc_count = 2;
  auto m = make_model(&d_);
  // A file whose stem is a disc's stem selects that disc.
  launcher_model_set_rom(m.get(), bin2.c_str());
  EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
  EXPECT_EQ(m->settings.DiscSlot, 2);
  // A file of no disc becomes the selected disc's chosen path.
  launcher_model_set_rom(m.get(), other.c_str());
  EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
  EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 1)), other);
  launcher_model_select_disc(m.get(), 0);
  EXPECT_EQ(std::string(m->rom_path), cue1);
  // A .sbi without a disc path leaves the paths alone and says why.
  LauncherDiscEntry bare[] = {{0, nullptr, "gone.cue"}};
  d_.discs = bare;
  d_.disc_count = 1;
  auto m2 = make_model(&d_);
  launcher_consoles_state(m2.get())->disc_paths[0][0] = 0;
  launcher_model_set_disc_path(m2.get(), 0, "/x/fix.SBI");
  EXPECT_STREQ(launcher_consoles_state(m2.get())->disc_paths[0], "");
  EXPECT_STREQ(m2->status_text, "Select a supported disc first, then select its matching SBI file.");
}

TEST_F(Media, DiscIdentityWithoutAnIdentifierAcceptsTheDisc) {
  d_.console_label = "PLAYSTATION";
  d_.region = "PAL";
  std::string cue = file("g.cue");
  auto m = make_model(&d_, nullptr, cue.c_str());
  ASSERT_TRUE(m->profile && m->profile->disc_based);
  EXPECT_STREQ(launcher_consoles_state(m.get())->disc_identity.serial, "SZZZ-00000");
  EXPECT_STREQ(launcher_consoles_state(m.get())->disc_identity.region, "PAL");
  EXPECT_EQ(launcher_consoles_state(m.get())->disc_identity.verdict, 1);
  launcher_model_set_rom(m.get(), "");
  EXPECT_EQ(launcher_consoles_state(m.get())->disc_identity.verdict, 0);
}

TEST_F(Media, MemoryCardsAndTransferPaks) {
  auto m = make_model(&d_);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0x25);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0x09);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 2), 0);
  std::string card = path("card1.mcd");
  launcher_model_new_memcard(m.get(), 0, card.c_str());
  EXPECT_EQ(testkit::read_bytes(card).size(), 131072u);
  EXPECT_TRUE(launcher_consoles_state(m.get())->memcard_created[0]);
  EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);
  int before = m->settings.MemcardEnabled[1];
  launcher_model_toggle_memcard(m.get(), 1);
  launcher_model_toggle_memcard(m.get(), 1);
  EXPECT_EQ(m->settings.MemcardEnabled[1] >= 0, before >= 0);

  // Pak ports: four players on the PlayStation need the multitap.
  d_.console_label = "PLAYSTATION";
  d_.players = 4;
  d_.pak_count = 4;
  auto p = make_model(&d_);
  p->settings.Multitap = 0;
  EXPECT_EQ(launcher_model_pak_ports(p.get()), 2);
  p->settings.Multitap = 1;
  EXPECT_EQ(launcher_model_pak_ports(p.get()), 4);
  // A ROM path with "automatic" counts as on; toggling goes -1, then 1.
  std::strcpy(p->settings.TpakRomPath[0], "/g/red.gb");
  p->settings.TpakEnabled[0] = 0;
  EXPECT_TRUE(launcher_model_tpak_enabled(p.get(), 0));
  launcher_model_toggle_tpak(p.get(), 0);
  EXPECT_EQ(p->settings.TpakEnabled[0], -1);
  launcher_model_toggle_tpak(p.get(), 0);
  EXPECT_EQ(p->settings.TpakEnabled[0], 1);
  launcher_model_set_tpak_rom(p.get(), 0, "");
  EXPECT_EQ(p->settings.TpakEnabled[0], 1) << "an empty ROM path keeps the switch";
  EXPECT_FALSE(launcher_consoles_state(p.get())->tpak_info_ok[0]);
  launcher_model_clear_tpak(p.get(), 0);
  EXPECT_EQ(p->settings.TpakEnabled[0], 0);
  launcher_model_toggle_tpak(p.get(), 9);  // out of range: ignored
}

TEST_F(Media, PasswordRecordInTheSaveFile) {
  std::string save = path("game.sav");
  tmp_.write("game.sav", std::vector<uint8_t>(100, 0xEE));
  d_.password_save_file = save.c_str();
  auto m = make_model(&d_);
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "");
  for (const char* bad : {"1234-5678-123", "1234-5678-1230", "9234-5678-1234", "1234-5678-1234-1"}) {
    launcher_model_password_commit(m.get(), bad);
    EXPECT_EQ(testkit::read_bytes(save).size(), 100u) << bad;
  }
  launcher_model_password_commit(m.get(), "1234 5678\t8765");
  std::vector<uint8_t> b = testkit::read_bytes(save);
  ASSERT_EQ(b.size(), 2048u) << "padded to the default size";
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("ZAQPASS\0", 8));
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[100], 0) << "padding is zeros";
  const std::vector<uint8_t> digits = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 9, b.begin() + 21), digits);
  uint32_t h = 0x9Au ^ digits[0];
  for (int i = 1; i < 12; ++i) h = (h * 33u) ^ digits[i];
  EXPECT_EQ(b[21], static_cast<uint8_t>(h));
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "1234-5678-8765");
  // A check byte off by one reads as no password.
  b[21] = static_cast<uint8_t>(b[21] + 1);
  tmp_.write("game.sav", b);
  launcher_model_password_reload(m.get());
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "");
  // With the record far in, the file grows to hold it.
  launcher_consoles_state(m.get())->password_record_offset = 4000;
  launcher_model_password_commit(m.get(), "111122223333");
  EXPECT_EQ(testkit::read_bytes(save).size(), 4022u);
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "1111-2222-3333");
}

// The save holding the record is rebuilt and replaced whole: a reader
// holding the old file keeps it complete, and a save that exists but cannot
// be read is left alone.
TEST_F(Media, PasswordSaveIsReplacedWhole) {
  std::string save = path("game.sav");
  tmp_.write("game.sav", std::vector<uint8_t>(3000, 0xEE));
  std::filesystem::create_hard_link(save, path("held.sav"));
  d_.password_save_file = save.c_str();
  auto m = make_model(&d_);
  launcher_model_password_commit(m.get(), "1234-5678-8765");
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "1234-5678-8765");
  EXPECT_EQ(testkit::read_bytes(path("held.sav")), std::vector<uint8_t>(3000, 0xEE)) << "written in place";
  std::vector<uint8_t> b = testkit::read_bytes(save);
  ASSERT_EQ(b.size(), 3000u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 22, b.end()), std::vector<uint8_t>(2978, 0xEE)) << "the rest is kept";
  testkit::make_special(save, testkit::Special::kSymlinkLoop);
  launcher_model_password_commit(m.get(), "1111-2222-3333");
  EXPECT_TRUE(testkit::special_kept(save, testkit::Special::kSymlinkLoop));
}

TEST_F(Media, PasswordAsOneLineFile) {
  std::string pw = path("password.txt");
  d_.password_file = pw.c_str();
  auto m = make_model(&d_);
  launcher_model_password_commit(m.get(), "ABCD EFGH");
  EXPECT_EQ(testkit::read_text(pw), "ABCD EFGH\n");
  EXPECT_STREQ(launcher_consoles_state(m.get())->password_text, "ABCD EFGH");
}

// The module's part of the model follows the model: a model set up again
// for a game without a password or light gun keeps nothing of the last one.
TEST_F(Media, ModelInitResetsTheModulesPart) {
  std::string pw = path("password.txt");
  tmp_.write("password.txt", std::string("OLD LINE\n"));
  d_.password_file = pw.c_str();
  d_.zapper = 1;
  auto m = make_model(&d_);
  const LauncherConsolesState* s = launcher_consoles_state(m.get());
  EXPECT_STREQ(s->password_text, "OLD LINE");
  EXPECT_TRUE(launcher_extensions_ask(m.get(), "password_file"));
  launcher_model_toggle_zapper_mouse(m.get());
  EXPECT_TRUE(s->zapper_mouse);
  LauncherGameDesc plain = lt::snes_desc();
  launcher_model_init(m.get(), nullptr, &plain, nullptr);
  EXPECT_STREQ(s->password_text, "");
  EXPECT_FALSE(s->zapper_mouse);
  EXPECT_FALSE(launcher_extensions_ask(m.get(), "password"));
  EXPECT_FALSE(launcher_extensions_ask(m.get(), "zapper"));
}

}  // namespace
