// Hand-written checks that translated bodies run at their entry, for input
// the game's own code does not handle (see the body option check= in
// tools/translate816.py). Each returns non-zero when the body is to go on at
// the place its annotation names instead of its entry.
#pragma once

#include "runtime/bus/cpu_state.h"

// The group remover's list length, the byte $0FF7: its loops need 2, 4, 6 or
// 8. Another value is cut to (value AND $0E), at most 8, written back (one
// line on standard error the first time); 1 when nothing is left to scan (0 or 1), so
// the body only empties the list and stops the generator.
int bank03_group_list_check(CpuState* c);
