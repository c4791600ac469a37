/*
 * Drives the command-line parser with literal argument vectors and checks its return value, the
 * filled HostArgs and the text it prints to stderr. The parser receives the addresses of the count
 * and the pointer, so the leftovers are read back through the same Argv and then passed on to the
 * unknown-option check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host_args.h"

namespace {

// Owns a mutable argument vector.
struct Argv {
  // The pointers refer to the characters of the strings in store, so store must not be resized
  // afterwards, and a copied Argv would still point into the original.
  explicit Argv(std::vector<std::string> a) : store(std::move(a)) {
    for (auto& s : store) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
    argc = int(store.size());
    argv = ptrs.data();
  }
  // Reads through argc and argv instead of store, so it shows what the parser left behind.
  std::vector<std::string> rest() const {
    std::vector<std::string> r;
    for (int i = 0; i < argc; i++) r.push_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr);
    return r;
  }
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  int argc;
  char** argv;
};

std::string abs_of(const std::string& p) { return (std::filesystem::current_path() / p).string(); }

TEST(HostArgs, FlagsPathsAndLeftovers) {
  // Ten arguments shrink to four: --rom beats first.sfc, while third.sfc stays behind the unknown
  // --weird, as does the empty argument.
  Argv a({"game", "first.sfc", "--rom", "second.sfc", "--paused", "--weird", "third.sfc", "", "--config", "/c/config.ini"});
  HostArgs h;
  testing::internal::CaptureStderr();
  ASSERT_EQ(halvex_host_args_parse(&a.argc, &a.argv, &h), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(h.rom), abs_of("second.sfc"));
  EXPECT_EQ(h.rom, h.rom_abs);
  EXPECT_STREQ(h.config, "/c/config.ini");
  EXPECT_EQ(h.script, nullptr);
  EXPECT_EQ(h.paused, 1);
  EXPECT_EQ(h.launcher + h.no_launcher + h.help, 0);
  EXPECT_NE(err.find("note: --rom second.sfc overrides the positional ROM first.sfc"), std::string::npos);
  EXPECT_EQ(a.rest(), (std::vector<std::string>{"game", "--weird", "third.sfc", ""}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(halvex_host_args_reject_unknown(a.argc, a.argv, "game", nullptr), 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("unknown option: --weird\n\nusage: game [options] [<rom>]", 0), 0u);
}

TEST(HostArgs, Errors) {
  // An empty message matches whatever was printed, so those rows check the return value alone.
  struct { std::vector<std::string> args; int ok; const char* message; } cases[] = {
      {{"game", "--config"}, 0, "--config requires a path\n\nusage: game [options] [<rom>]\n\n"},
      {{"game", "--launcher", "--no-launcher"}, 0, "--launcher and --no-launcher are mutually exclusive\n\n"},
      {{"game", "--launcher", "--no-launcher", "-h"}, 1, ""},  // help wins
      {{}, 1, ""},
  };
  for (auto& c : cases) {
    Argv a(c.args);
    HostArgs h;
    testing::internal::CaptureStderr();
    EXPECT_EQ(halvex_host_args_parse(&a.argc, &a.argv, &h), c.ok);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
  }
  // A lone "-" does not count as an unknown option.
  Argv only_dash({"game", "-", "rom.sfc"});
  EXPECT_EQ(halvex_host_args_reject_unknown(only_dash.argc, only_dash.argv, "game", nullptr), 1);
  EXPECT_EQ(halvex_host_args_parse(nullptr, nullptr, nullptr), 0);
}

TEST(HostArgs, UsageLayout) {
  testing::internal::CaptureStderr();
  // Without a program name the usage line shows "<game>".
  halvex_host_args_usage(nullptr, "extra\n");
  std::string u = testing::internal::GetCapturedStderr();
  EXPECT_EQ(u.rfind("usage: <game> [options] [<rom>]\n\n  <rom>                 ROM to run. Optional: the launcher or a\n"
                    "                        cached rom.cfg supplies one otherwise.\n", 0),
            0u);
  EXPECT_NE(u.find("\n  --help, -h            this message.\nextra\n"), std::string::npos);
}

}  // namespace
