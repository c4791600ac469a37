// Shared helpers of the launcher tests: a descriptor builder, a working
// folder that each test runs in, and every extension module registered
// before the tests start, as the program does.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/consoles/consoles_module.h"
#include "launcher/launcher_desc.h"
#include "launcher/launcher_model.h"
#include "launcher/mods/mods_module.h"
#include "launcher/netplay/netplay_views.h"
#include "launcher/setup/setup_module.h"
#include "tests/kit/temp_dir.h"

namespace lt {

inline const bool kModulesRegistered = [] {
  launcher_mods_register();
  launcher_setup_register();
  launcher_netplay_register();
  launcher_consoles_register();
  return true;
}();

// A descriptor as this program fills it, adjustable per test.
inline LauncherGameDesc snes_desc() {
  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  d.console_label = "SUPER NINTENDO";
  d.players = 1;
  return d;
}

// Runs a test inside a fresh temporary folder that also stands in for the
// executable's folder (exe/ below it).
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(tmp_.path());
    std::filesystem::create_directories(tmp_.path() / "exe");
    exe_ = (tmp_.path() / "exe").string();
    lm_set_exe_dir_for_tests(exe_.c_str());
  }
  void TearDown() override {
    lm_set_exe_dir_for_tests(nullptr);
    std::filesystem::current_path(old_);
  }
  std::unique_ptr<LauncherModel> make_model(const LauncherGameDesc* d, const LauncherSettings* s = nullptr,
                                            const char* rom = nullptr) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), s, d, rom);
    return m;
  }
  std::string path(const std::string& name) const { return (tmp_.path() / name).string(); }

  testkit::TempDir tmp_;
  std::filesystem::path old_;
  std::string exe_;
};

}  // namespace lt
