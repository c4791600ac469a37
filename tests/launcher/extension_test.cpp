// The extension interface: the calls reach every registered record with the
// model they are about, and a module's per-model state stays apart per model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_desc.h"
#include "launcher/launcher_extension.h"
#include "launcher/launcher_model.h"

namespace {

struct Probe {
  int value = 7;
  char text[16] = "fresh";
};

// Two records that act only for the test's own model, so the other tests
// of this binary are not touched by them.
const LauncherModel* s_mine = nullptr;
const LauncherGameDesc* s_seen_desc = nullptr;
std::string s_log;
bool s_a_allows = true, s_b_allows = true;

bool a_ask(const LauncherModel* m, const char* q) { return m == s_mine && std::strcmp(q, "alpha") == 0; }
bool b_ask(const LauncherModel* m, const char* q) { return m == s_mine && std::strcmp(q, "beta") == 0; }
void a_tell(LauncherModel* m, const char* e) {
  if (m == s_mine) s_log += std::string("a:") + e + ";";
}
void b_tell(LauncherModel* m, const char* e) {
  if (m == s_mine) s_log += std::string("b:") + e + ";";
}
bool a_play(LauncherModel* m) { return m != s_mine || s_a_allows; }
bool b_play(LauncherModel* m) { return m != s_mine || s_b_allows; }
void a_view(LauncherModel* m, int from, int to) {
  if (m == s_mine) s_log += "view " + std::to_string(from) + ">" + std::to_string(to) + ";";
}
void a_init(LauncherModel* m, const LauncherGameDesc* d) {
  if (m == s_mine) s_seen_desc = d;
}

bool s_b_fails = false;
bool b_request(LauncherModel* m, const char* action, char* out, size_t cap) {
  if (m != s_mine || !s_b_fails || std::strcmp(action, "work") != 0) return true;
  std::snprintf(out, cap, "%s", "beta could not work, and says so at length");
  return false;
}
bool a_request(LauncherModel* m, const char* action, char* out, size_t cap) {
  if (m == s_mine) std::snprintf(out, cap, "%s", "scribble");  // a success leaves no reason behind
  (void)action;
  return true;
}

const LauncherExtension kA = {.name = "alpha",
                              .model_init = a_init,
                              .view = -1,
                              .play_allowed = a_play,
                              .view_set = a_view,
                              .ask = a_ask,
                              .tell = a_tell,
                              .request = a_request};
const LauncherExtension kB = {
    .name = "beta", .view = -1, .play_allowed = b_play, .ask = b_ask, .tell = b_tell, .request = b_request};

TEST(LauncherExtension, CallsReachEveryRecordWithTheirModel) {
  launcher_extension_register(&kA);
  launcher_extension_register(&kB);
  launcher_extension_register(&kA);  // a second registration is ignored
  auto m = std::make_unique<LauncherModel>();
  s_mine = m.get();
  s_log.clear();

  LauncherGameDesc d{};
  d.title = "Glimmerfen";
  launcher_model_init(m.get(), nullptr, &d, nullptr);
  EXPECT_EQ(s_seen_desc, &d);
  EXPECT_EQ(s_log, "a:model_begin;b:model_begin;");  // before anything of the model is read
  s_log.clear();

  EXPECT_TRUE(launcher_extensions_ask(m.get(), "alpha"));
  EXPECT_TRUE(launcher_extensions_ask(m.get(), "beta"));
  EXPECT_FALSE(launcher_extensions_ask(m.get(), "gamma"));
  EXPECT_FALSE(launcher_extensions_ask(m.get(), nullptr));
  LauncherModel other{};
  EXPECT_FALSE(launcher_extensions_ask(&other, "alpha"));

  launcher_extensions_tell(m.get(), "ping");
  EXPECT_EQ(s_log, "a:ping;b:ping;");  // once each, in registration order

  // PLAY goes ahead only when no record holds it back, whichever it is.
  struct Case {
    bool a, b, allowed;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
  for (const Case& c : cases) {
    s_a_allows = c.a;
    s_b_allows = c.b;
    EXPECT_EQ(launcher_extensions_play_allowed(m.get()), c.allowed) << c.a << c.b;
  }
  s_a_allows = s_b_allows = true;

  // A request fails with the failing record's reason, cut to the buffer.
  char why[12];
  EXPECT_TRUE(launcher_extensions_request(m.get(), "work", why, sizeof why));
  EXPECT_STREQ(why, "");
  s_b_fails = true;
  EXPECT_FALSE(launcher_extensions_request(m.get(), "work", why, sizeof why));
  EXPECT_STREQ(why, "beta could ");
  EXPECT_TRUE(launcher_extensions_request(m.get(), "rest", why, sizeof why));
  EXPECT_STREQ(why, "");
  s_b_fails = false;

  s_log.clear();
  m->view = kViewDashboard;
  launcher_model_set_view(m.get(), kViewSettings);
  EXPECT_EQ(s_log, "view 0>1;");
  EXPECT_EQ(m->view, kViewSettings);
  s_mine = nullptr;
}

TEST(LauncherExtension, ModuleStateIsOnePerModel) {
  LauncherModuleState<Probe> state;
  LauncherModel a{}, b{};
  state.of(&a).value = 1;
  std::strcpy(state.of(&a).text, "kept");
  state.of(&b).value = 2;
  EXPECT_EQ(state.of(&a).value, 1);
  EXPECT_STREQ(state.of(&a).text, "kept");
  EXPECT_EQ(state.of(&b).value, 2);
  EXPECT_EQ(&state.of(&a), &state.of(&a));  // the same record, not a copy

  // Many models at once keep their own records (none is dropped for room).
  std::unique_ptr<LauncherModel> many[40];
  for (int i = 0; i < 40; ++i) {
    many[i] = std::make_unique<LauncherModel>();
    state.of(many[i].get()).value = 100 + i;
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(state.of(many[i].get()).value, 100 + i);

  Probe& r = state.reset(&a);
  EXPECT_EQ(r.value, 7);
  EXPECT_STREQ(r.text, "fresh");
  EXPECT_EQ(state.of(&b).value, 2);
}

}  // namespace
