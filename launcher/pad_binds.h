// Per-controller gamepad layouts kept in "input.ini": one shared layout
// ([mapping]) plus up to sixteen layouts keyed by SDL joystick GUID.
#pragma once
#include <cstdint>

// A spec is the constant description of one console's pad, passed to every call below, so the same
// functions serve any button set. The keys and defaults arrays are parallel: entry i of each
// belongs to button i, and count tells how far both may be read. Stores keep a pointer to the
// spec, not a copy, so it must outlive them.
struct PadBindsSpec {
  const char* const* keys;      // file key of each button
  const char* const* defaults;  // default source of each button (null = unbound)
  int32_t count;                // buttons (at most 24 used)
  int32_t cardinal_count;       // direction rows checked by the cardinal repair
  uint32_t default_deadzone;
  int32_t key_width;            // <= 0: computed
  const char* seed;             // header text of a new file
  const char* const* legacy_probe;  // null-terminated prefixes, or null
  int32_t cardinal_first;
};

// Stores are large because everything in them is inline: on a 64-bit build one PadBindsStore takes
// about 22 KB, nearly all of it the sixteen maps of 1268 bytes each. Weigh that before raising
// this limit or the two below.
constexpr int LTL_PAD_MAX_STORES = 4;
constexpr int LTL_PAD_MAX_MAPS = 16;
// Sizes the source tables of both structs below, so valid rows are 0 to 23. A spec with a larger
// count has no row for its further buttons.
constexpr int LTL_PAD_MAX_BUTTONS = 24;

// One controller's layout, held by value with no pointers, so a whole entry can be copied or
// cleared without any ownership to settle.
struct PadMapping {
  // SDL writes a GUID as 32 hex digits, which with the terminator needs 33 bytes, so the full text
  // fits here.
  char guid[40];
  char name[64];
  uint32_t name_custom;
  int32_t deadzone;
  // One text per button, the first index being the button's place in the spec. With the terminator
  // counted, a source can have at most 47 characters.
  char sources[LTL_PAD_MAX_BUTTONS][48];
  uint32_t used;
};

// The state held for one spec and one file path. The shared layout is a bare table of sources,
// since the GUID, name and dead zone belong to single controllers and live in the maps.
struct PadBindsStore {
  const PadBindsSpec* spec;
  // Has the same shape as PadMapping::sources, so a row copies between the shared layout and a
  // controller's own without a length check. Keep the two declarations in step.
  char base_sources[LTL_PAD_MAX_BUTTONS][48];
  PadMapping maps[LTL_PAD_MAX_MAPS];
  uint32_t ready;
  char path[1024];
};

// Calls name their data by spec and path and never hand out a PadBindsStore, so callers hold no
// pointer into a store that a later call could change under them.
void ltl_pad_binds_init(const PadBindsSpec* spec, const char* path);
int ltl_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid);
void ltl_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid);
int ltl_pad_binds_known_count(const PadBindsSpec* spec, const char* path);
// To receive the longest texts an entry can hold, guid_out needs 40 bytes and name_out 64, the
// sizes of the PadMapping fields.
int ltl_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int index, char* guid_out,
                           int guid_size, char* name_out, int name_size);
void ltl_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int button,
                         char* out, int out_size);
void ltl_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out,
                        int out_size);
int ltl_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid);
void ltl_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid,
                            const char* name, int deadzone);
void ltl_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid,
                          const char* name);
void ltl_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid);
// Takes the name, its custom flag and the dead zone together. The narrower calls above cover less:
// remember has no custom argument, and rename has no dead zone.
void ltl_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid,
                                const char* name, int custom, int deadzone);
// The source arrives as three numbers, while a PadMapping keeps it as text.
void ltl_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int button,
                       int kind, int element, int direction);
void ltl_pad_binds_sibling_path(const char* base, const char* file_name, char* out, int out_size);

// Tests only: unbind every store so the next operation starts afresh.
void ltl_pad_binds_reset_stores_for_tests();

// The extern matters: a const object at namespace scope is otherwise private to its source file.
// Give LTL_PAD_FRONT_END_IMPL the object itself, not a pointer, because the macro takes its
// address.
extern const PadBindsSpec kSnesPadSpec;

// Must match LTL_PAD_FRONT_END_IMPL signature for signature. If a parameter type changes in one
// macro only, C++ sees two overloads, and callers of the declared one fail at link time.
#define LTL_PAD_FRONT_END(prefix)                                                                 \
  void prefix##_init(const char* path);                                                           \
  int prefix##_deadzone(const char* path, const char* guid);                                      \
  void prefix##_delete(const char* path, const char* guid);                                       \
  int prefix##_known_count(const char* path);                                                     \
  int prefix##_known_at(const char* path, int index, char* guid_out, int guid_size,              \
                        char* name_out, int name_size);                                           \
  void prefix##_name(const char* path, const char* guid, char* out, int out_size);                \
  int prefix##_name_is_custom(const char* path, const char* guid);                                \
  void prefix##_remember(const char* path, const char* guid, const char* name, int deadzone);     \
  void prefix##_rename(const char* path, const char* guid, const char* name);                     \
  void prefix##_reset(const char* path, const char* guid);                                        \
  void prefix##_save_profile(const char* path, const char* guid, const char* name, int custom,    \
                             int deadzone);                                                       \
  void prefix##_set(const char* path, const char* guid, int button, int kind, int element,       \
                    int direction);

// Pastes the prefix onto each name, giving ltl_snes_pad_binds_init and so on. The macro ends in
// its own semicolon, so none follows here. It has no label call, which is why that one is declared
// by hand.
LTL_PAD_FRONT_END(ltl_snes_pad_binds)
void ltl_snes_pad_binds_label(const char* path, const char* guid, int button, char* out,
                              int out_size);
int ltl_snes_pad_binds_index_from_ui(int ui_button);
const char* ltl_snes_pad_binds_legacy_token(const char* token);

// The definitions of a front end's calls over one spec.
#define LTL_PAD_FRONT_END_IMPL(prefix, spec)                                                       \
  void prefix##_init(const char* path) { ltl_pad_binds_init(&spec, path); }                        \
  int prefix##_deadzone(const char* path, const char* guid) {                                      \
    return ltl_pad_binds_deadzone(&spec, path, guid);                                              \
  }                                                                                                \
  void prefix##_delete(const char* path, const char* guid) { ltl_pad_binds_delete(&spec, path, guid); } \
  int prefix##_known_count(const char* path) { return ltl_pad_binds_known_count(&spec, path); }   \
  int prefix##_known_at(const char* path, int index, char* g, int gs, char* n, int ns) {           \
    return ltl_pad_binds_known_at(&spec, path, index, g, gs, n, ns);                              \
  }                                                                                                \
  void prefix##_name(const char* path, const char* guid, char* out, int size) {                   \
    ltl_pad_binds_name(&spec, path, guid, out, size);                                              \
  }                                                                                                \
  int prefix##_name_is_custom(const char* path, const char* guid) {                               \
    return ltl_pad_binds_name_is_custom(&spec, path, guid);                                        \
  }                                                                                                \
  void prefix##_remember(const char* path, const char* guid, const char* name, int dz) {          \
    ltl_pad_binds_remember(&spec, path, guid, name, dz);                                           \
  }                                                                                                \
  void prefix##_rename(const char* path, const char* guid, const char* name) {                    \
    ltl_pad_binds_rename(&spec, path, guid, name);                                                 \
  }                                                                                                \
  void prefix##_reset(const char* path, const char* guid) { ltl_pad_binds_reset(&spec, path, guid); } \
  void prefix##_save_profile(const char* path, const char* guid, const char* name, int custom, int dz) { \
    ltl_pad_binds_save_profile(&spec, path, guid, name, custom, dz);                              \
  }                                                                                                \
  void prefix##_set(const char* path, const char* guid, int button, int kind, int element, int dir) { \
    ltl_pad_binds_set(&spec, path, guid, button, kind, element, dir);                             \
  }
