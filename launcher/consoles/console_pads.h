// The PlayStation's and N64's controller-profile stores ("input.ini" beside
// the binding file, one layout per controller GUID) over the launcher's
// per-controller layout engine (pad_binds.h).
#pragma once

#include "launcher/pad_binds.h"

extern const PadBindsSpec kPsxPadSpec;
extern const PadBindsSpec kN64PadSpec;

LTL_PAD_FRONT_END(ltl_psx_pad_binds)
LTL_PAD_FRONT_END(ltl_n64_pad_binds)
void ltl_psx_pad_binds_label(const char* path, const char* guid, int button, char* out,
                             int out_size);
void ltl_n64_pad_binds_source(const char* path, const char* guid, int button, char* out,
                              int out_size);
void ltl_n64_pad_binds_path(const char* binding_file, char* out, int out_size);
