// The game loop's pure parts: the joypad word from keyboard and controller
// state, and frame pacing against a fake performance counter.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/desktop_app.h"
#include "launcher/keybinds.h"

namespace {

constexpr uint16_t B = 1 << 0, Y = 1 << 1, SELECT = 1 << 2, START = 1 << 3, UP = 1 << 4, DOWN = 1 << 5,
                   LEFT = 1 << 6, RIGHT = 1 << 7, A = 1 << 8, X = 1 << 9, L = 1 << 10, R = 1 << 11;

// Rows in the bindings' order: a b x y l r start select up down left right.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { keybinds_reset_player(1); }
  void TearDown() override { keybinds_reset_player(1); }
  // The keys the fixed second keys go with.
  void bind_classic_keys() {
    const SDL_Scancode rows[12] = {SDL_SCANCODE_L,      SDL_SCANCODE_J,    SDL_SCANCODE_I,    SDL_SCANCODE_K,
                                   SDL_SCANCODE_Q,      SDL_SCANCODE_E,    SDL_SCANCODE_RETURN, SDL_SCANCODE_TAB,
                                   SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};
    for (int r = 0; r < 12; r++) keybinds_set_button(1, r, rows[r]);
  }
  uint16_t word(std::initializer_list<SDL_Scancode> held) {
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
    for (SDL_Scancode k : held) keys[k] = 1;
    return keyboard_word(keys.data());
  }
};

TEST_F(Keyboard, SecondKeysOfRowsOnTheirClassicKey) {
  bind_classic_keys();
  struct {
    SDL_Scancode key;
    uint16_t bit;
  } cases[] = {{SDL_SCANCODE_SPACE, B},  {SDL_SCANCODE_Z, Y},  {SDL_SCANCODE_X, A},
               {SDL_SCANCODE_C, X},      {SDL_SCANCODE_W, UP}, {SDL_SCANCODE_S, DOWN},
               {SDL_SCANCODE_A, LEFT},   {SDL_SCANCODE_D, RIGHT}, {SDL_SCANCODE_RSHIFT, SELECT}};
  for (auto& c : cases) EXPECT_EQ(word({c.key}), c.bit) << SDL_GetScancodeName(c.key);
  EXPECT_EQ(word({SDL_SCANCODE_J}), B);
  EXPECT_EQ(word({SDL_SCANCODE_UP, SDL_SCANCODE_L, SDL_SCANCODE_RETURN}), UP | A | START);
  EXPECT_EQ(word({}), 0);
  EXPECT_EQ(keyboard_word(nullptr), 0);
}

TEST_F(Keyboard, RemappedRowLosesItsSecondKey) {
  bind_classic_keys();
  keybinds_set_button(1, 1, SDL_SCANCODE_N);  // row "b" away from J
  EXPECT_EQ(word({SDL_SCANCODE_SPACE}), 0) << "Space goes with J only";
  EXPECT_EQ(word({SDL_SCANCODE_N}), B);
  EXPECT_EQ(word({SDL_SCANCODE_Z}), Y) << "other rows keep theirs";
  // The runner's own defaults (Z for b, A for y, ...) are not the classic
  // keys: only bound keys count, and the arrows still get W/A/S/D.
  keybinds_reset_player(1);
  EXPECT_EQ(word({SDL_SCANCODE_SPACE}), 0);
  EXPECT_EQ(word({SDL_SCANCODE_Z}), B);
  EXPECT_EQ(word({SDL_SCANCODE_W}), UP);
}

// No key presses two buttons: with the default bindings a second key whose
// key is bound to another button (S to X, A to Y) is not read, and one that
// is free (W, D) is; freeing a key gives its second key back, binding one
// takes it away.
TEST_F(Keyboard, OneKeyPressesOneButton) {
  struct {
    SDL_Scancode key;
    uint16_t word;
  } defaults[] = {
      {SDL_SCANCODE_X, A},         {SDL_SCANCODE_Z, B},        {SDL_SCANCODE_S, X},        {SDL_SCANCODE_A, Y},
      {SDL_SCANCODE_C, L},         {SDL_SCANCODE_V, R},        {SDL_SCANCODE_RETURN, START},
      {SDL_SCANCODE_RSHIFT, SELECT}, {SDL_SCANCODE_UP, UP},    {SDL_SCANCODE_DOWN, DOWN},  {SDL_SCANCODE_LEFT, LEFT},
      {SDL_SCANCODE_RIGHT, RIGHT}, {SDL_SCANCODE_W, UP},       {SDL_SCANCODE_D, RIGHT},    {SDL_SCANCODE_SPACE, 0},
      {SDL_SCANCODE_TAB, 0},
  };
  for (auto& c : defaults) EXPECT_EQ(word({c.key}), c.word) << SDL_GetScancodeName(c.key);
  auto each_key_alone_at_most_one = [&](const char* layout) {
    for (int k = 1; k < SDL_NUM_SCANCODES; k++) {
      uint16_t w = word({static_cast<SDL_Scancode>(k)});
      EXPECT_LE(__builtin_popcount(w), 1) << layout << ": " << SDL_GetScancodeName(static_cast<SDL_Scancode>(k));
    }
  };
  each_key_alone_at_most_one("defaults");
  bind_classic_keys();
  each_key_alone_at_most_one("classic keys");

  keybinds_reset_player(1);
  keybinds_set_button(1, 3, SDL_SCANCODE_K);  // row "y" off A: A is free for Left
  EXPECT_EQ(word({SDL_SCANCODE_A}), LEFT);
  keybinds_set_button(1, 6, SDL_SCANCODE_W);  // Start on W: W is Start alone
  EXPECT_EQ(word({SDL_SCANCODE_W}), START);
  EXPECT_EQ(word({SDL_SCANCODE_W, SDL_SCANCODE_A}), START | LEFT);
  each_key_alone_at_most_one("rebound");
}

// The fullscreen toggle's keys (Alt+Enter, F11) are the game window's own:
// while the toggle holds them no button reads them, even one bound to
// them; released and pressed alone, Return is Start again. Each step is
// one key event with the keys held after it, then the frame's word.
TEST_F(Keyboard, FullscreenToggleKeysNeverReachTheWord) {
  bind_classic_keys();  // Start on Return
  struct Step {
    Uint32 type;
    SDL_Keycode sym;
    SDL_Scancode sc;
    Uint16 mod;
    std::vector<SDL_Scancode> held;
    bool frame;  // read the word after this step
    uint16_t word;
  };
  const SDL_Scancode RET = SDL_SCANCODE_RETURN, ALT = SDL_SCANCODE_LALT, F11 = SDL_SCANCODE_F11;
  struct {
    const char* what;
    bool start_on_f11;
    std::vector<Step> steps;
  } cases[] = {
      {"Alt+Enter held, then Enter alone",
       false,
       {{SDL_KEYDOWN, SDLK_LALT, ALT, KMOD_LALT, {ALT}, false, 0},
        {SDL_KEYDOWN, SDLK_RETURN, RET, KMOD_LALT, {ALT, RET}, true, 0},
        {SDL_KEYUP, SDLK_LALT, ALT, 0, {RET}, true, 0},
        {SDL_KEYUP, SDLK_RETURN, RET, 0, {}, true, 0},
        {SDL_KEYDOWN, SDLK_RETURN, RET, 0, {RET}, true, START}}},
      {"Alt+Enter tapped within one frame",
       false,
       {{SDL_KEYDOWN, SDLK_RETURN, RET, KMOD_LALT, {ALT, RET}, false, 0},
        {SDL_KEYUP, SDLK_RETURN, RET, KMOD_LALT, {ALT}, true, 0}}},
      {"F11 bound to Start",
       true,
       {{SDL_KEYDOWN, SDLK_F11, F11, 0, {F11}, true, 0},
        {SDL_KEYUP, SDLK_F11, F11, 0, {}, true, 0}}},
  };
  for (auto& c : cases) {
    if (c.start_on_f11) keybinds_set_button(1, 6, F11);
    KeyLatch latch{};
    int frame = 0;
    for (const Step& st : c.steps) {
      std::vector<uint8_t> live(SDL_NUM_SCANCODES, 0);
      for (SDL_Scancode k : st.held) live[k] = 1;
      SDL_KeyboardEvent ev{};
      ev.type = st.type;
      ev.state = st.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      ev.keysym.sym = st.sym;
      ev.keysym.scancode = st.sc;
      ev.keysym.mod = st.mod;
      GameKey what = game_window_key(&latch, ev, 0, 0, live.data());
      bool toggles = st.type == SDL_KEYDOWN && (st.sym == SDLK_F11 || (st.sym == SDLK_RETURN && (st.mod & KMOD_ALT)));
      EXPECT_EQ(what == GameKey::kToggleFullscreen, toggles) << c.what;
      if (st.frame) {
        EXPECT_EQ(keyboard_word(key_latch_take(&latch, live.data())), st.word) << c.what << ", frame " << ++frame;
      }
    }
    bind_classic_keys();
  }
}

// The window titles are UTF-8 ("Glimmerfen \xE2\x80\x94 Launcher"): X11 takes them
// in the character type's encoding, so the program asks for a UTF-8 one
// even where the environment names none (a minimal system's "C"), while
// numbers keep their "C" form.
TEST(Locale, CharacterTypeIsUtf8AndNumbersStayPlain) {
  std::string before = setlocale(LC_CTYPE, nullptr);
  for (const char* lang : {"", "C", "POSIX"}) {
    setlocale(LC_CTYPE, "C");
    std::string keep_all = getenv("LC_ALL") ? getenv("LC_ALL") : "", keep_lang = getenv("LANG") ? getenv("LANG") : "";
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", lang, 1);
    program_use_utf8_text();
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8") << "LANG=" << lang;
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char num[16];
    snprintf(num, sizeof num, "%.2f", 1.5);
    EXPECT_STREQ(num, "1.50");
    if (!keep_all.empty()) setenv("LC_ALL", keep_all.c_str(), 1);
    if (keep_lang.empty())
      unsetenv("LANG");
    else
      setenv("LANG", keep_lang.c_str(), 1);
  }
  setlocale(LC_CTYPE, before.c_str());
}

TEST(JoypadWord, SourceSelectsKeyboardControllerOrBoth) {
  struct {
    int source;
    bool have;
    uint16_t expect;
  } cases[] = {{1, true, B}, {1, false, B}, {2, true, A}, {2, false, B},
               {0, true, B | A}, {0, false, B}, {7, true, B | A}};
  for (auto& c : cases)
    EXPECT_EQ(joypad_word(c.source, B, c.have, A), c.expect) << "source " << c.source << " have " << c.have;
}

// The output's controller line names the controller, and says so when
// player 1's source leaves it unread (the keyboard alone, the default).
TEST(JoypadWord, ConnectedLineSaysWhenTheControllerIsNotRead) {
  struct {
    int source;
    bool unused;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (auto& c : cases) {
    std::string line = gamepad_connected_line(c.source, "Pad X");
    EXPECT_EQ(line.rfind("[Input] Gamepad connected: Pad X", 0), 0u) << line;
    EXPECT_EQ(line.find("not used: Player 1's input source is Keyboard") != std::string::npos, c.unused) << line;
    EXPECT_EQ(line.find("Controller page") != std::string::npos, c.unused) << line;
    // The source joypad_word reads the controller with agrees.
    EXPECT_EQ(joypad_word(c.source, B, true, A) == B, c.unused) << "source " << c.source;
  }
}

TEST(ControllerWord, ButtonsByPosition) {
  ControllerState st{};
  st.south = st.east = st.west = st.north = true;
  EXPECT_EQ(controller_word(st, 10), B | A | Y | X);
  st = {};
  st.start = st.back = st.left_shoulder = true;
  st.right_trigger = 16001;
  EXPECT_EQ(controller_word(st, 10), START | SELECT | L | R);
  st = {};
  st.left_trigger = 16000;  // not above the trigger threshold
  st.up = st.right = true;
  EXPECT_EQ(controller_word(st, 10), UP | RIGHT);
}

TEST(ControllerWord, StickThresholdFromDeadzone) {
  struct {
    int deadzone;
    int16_t x, y;
    uint16_t expect;
  } cases[] = {
      {0, -3277, 3277, LEFT | DOWN},   // 0 uses 3,276
      {0, -3276, 3276, 0},
      {10, 3277, 0, RIGHT},            // 10% = 3,276
      {50, 16383, -16384, UP},         // 50% = 16,383
      {100, 32767, 32767, 0},          // 100% = 32,767: right and down never
      {100, -32768, -32768, LEFT | UP},
      {101, 3277, 0, RIGHT},           // out of range uses 3,276
  };
  for (auto& c : cases) {
    ControllerState st{};
    st.left_x = c.x;
    st.left_y = c.y;
    EXPECT_EQ(controller_word(st, c.deadzone), c.expect) << "deadzone " << c.deadzone << " x " << c.x;
  }
}

// Fake counter at 1 MHz: delays and yields advance it.
struct FakeClock {
  uint64_t now = 0;
  std::vector<uint32_t> delays;
  int yields = 0;
  static uint64_t get(void* c) { return static_cast<FakeClock*>(c)->now; }
  static void delay(void* c, uint32_t ms) {
    auto* f = static_cast<FakeClock*>(c);
    f->delays.push_back(ms);
    f->now += uint64_t(ms) * 1000;
  }
  static void yield(void* c) {
    auto* f = static_cast<FakeClock*>(c);
    f->yields++;
    f->now += 100;
  }
  PaceClock clock() { return PaceClock{get, delay, yield, this}; }
};

TEST(FramePacing, WaitsForThePeriodSleepingThenYielding) {
  FakeClock f;
  FramePacer p;
  frame_pacer_init(&p, 1000000, 0);
  EXPECT_NEAR(p.period, 1000000.0 / 60.09881389744051, 1e-9);
  PaceClock c = f.clock();
  frame_pace_wait(&p, &c);
  EXPECT_EQ(p.ref, 16639u);
  EXPECT_GE(f.now, 16639u);
  ASSERT_FALSE(f.delays.empty());
  EXPECT_EQ(f.delays[0], 15u) << "16.639 ms remaining: sleep 15 whole ms";
  EXPECT_GT(f.yields, 0) << "the last 2 ms are yielded";
}

TEST(FramePacing, LateFramesCatchUpOrRebase) {
  FramePacer p;
  frame_pacer_init(&p, 1000000, 0);
  FakeClock f;
  PaceClock c = f.clock();
  // 1.5 periods late: no waiting, the schedule is kept (the next frame is due sooner).
  f.now = 24958;
  frame_pace_wait(&p, &c);
  EXPECT_EQ(p.ref, 16639u);
  EXPECT_TRUE(f.delays.empty());
  EXPECT_EQ(f.yields, 0);
  // 3.5 periods late: re-based to now, no burst of catch-up frames.
  FramePacer q;
  frame_pacer_init(&q, 1000000, 0);
  f.now = 16639 + 3 * 16639 + 10000;
  frame_pace_wait(&q, &c);
  EXPECT_EQ(q.ref, f.now);
  EXPECT_TRUE(f.delays.empty());
}

}  // namespace
