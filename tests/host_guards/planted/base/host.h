/*
 * Defines HALVEX_HOST_X86_ASM as 1 for x86-64 under GNU-compatible compilers; elsewhere it stays
 * undefined, which #if reads as 0.
 */
#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#define HALVEX_HOST_X86_ASM 1
#endif
