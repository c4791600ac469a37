/*
 * Describes the controller bindings of the PlayStation and the N64 as data and hands them to
 * shared binding code. For each console, a table of key names and a table of default sources run
 * in parallel, and a spec joins them with their length and the opening text of the profile file.
 * The functions at the end pass the matching spec to the shared calls, so the two consoles differ
 * by their tables and not by their logic.
 */
#include "launcher/consoles/console_pads.h"

namespace {
// The position is the button number and the text is its key in the file. Reordering would shift
// the defaults, and renaming a key would orphan bindings already saved under it.
const char* const kPsxPadKeyName[] = {"up",     "down",   "left",    "right",    "triangle", "circle",
                                      "cross",  "square", "l1",      "l2",       "r1",       "r2",
                                      "l3",     "r3",     "start",   "select",   "ls_up",    "ls_down",
                                      "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Entry by entry the counterpart of the names above: 4 is triangle on "y", 9 is l2 on
// "lefttrigger". A sign picks one direction of an axis.
const char* const kPsxPadDefaults[] = {"dpup",   "dpdown",  "dpleft",        "dpright",       "y",
                                       "b",      "a",       "x",             "leftshoulder",  "lefttrigger",
                                       "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",
                                       "back",   "lefty-",  "lefty+",        "leftx-",        "leftx+",
                                       "righty-", "righty+", "rightx-",      "rightx+"};
// The prefixes of the eight stick keys, entries 16 to 23; the null ends the list.
const char* const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};
// The semicolon lines are part of the file's text, not source comments. Adjacent literals join
// into one string, so each line needs its own newline.
const char kPsxSeed[] =
    "; Durnel input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";
const char* const kN64PadKeyName[] = {"a",       "b",          "z",         "start",      "dpad_up",
                                      "dpad_down", "dpad_left", "dpad_right", "l",         "r",
                                      "c_up",    "c_down",     "c_left",    "c_right",    "stick_up",
                                      "stick_down", "stick_left", "stick_right"};
// Again parallel to the names: z, entry 2, sits on the left trigger, and the four C buttons, 10 to
// 13, on the right stick.
const char* const kN64PadDefaults[] = {"a",      "b",       "lefttrigger+", "start",        "dpup",
                                       "dpdown", "dpleft",  "dpright",      "leftshoulder", "rightshoulder",
                                       "righty-", "righty+", "rightx-",     "rightx+",      "lefty-",
                                       "lefty+", "leftx-",  "leftx+"};
// Holds comment lines only, with no section. The escaped bytes are a UTF-8 dash; the space after
// them matters, since a hex escape would swallow a following hex digit.
const char kN64Seed[] =
    "; pellix input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";
}  // namespace

// Filled by position. The 24 must equal the length of both tables above, as nothing here checks
// it.
const PadBindsSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
// Eighteen entries in both tables, and no list of legacy prefixes.
const PadBindsSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

LTL_PAD_FRONT_END_IMPL(ltl_psx_pad_binds, kPsxPadSpec)
LTL_PAD_FRONT_END_IMPL(ltl_n64_pad_binds, kN64PadSpec)

void ltl_psx_pad_binds_label(const char* path, const char* guid, int button, char* out, int size) {
  ltl_pad_binds_label(&kPsxPadSpec, path, guid, button, out, size);
}
void ltl_n64_pad_binds_source(const char* path, const char* guid, int button, char* out, int size) {
  // Same shared call as the PlayStation's label function, with the N64 spec.
  ltl_pad_binds_label(&kN64PadSpec, path, guid, button, out, size);
}
// Gives input.ini beside the binding file, which keeps controller profiles apart from the
// keyboard's input.cfg.
void ltl_n64_pad_binds_path(const char* binding_file, char* out, int out_size) {
  ltl_pad_binds_sibling_path(binding_file, "input.ini", out, out_size);
}
