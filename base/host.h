// What the program asks of the machine and compiler that build it, in one
// place. Code that takes a form of one instruction set or one compiler
// tests one of these (always 0 or 1, `#if HALVEX_HOST_...`) and keeps a
// plain C++ form beside it that gives the same results; nothing else in
// the tree tests the compiler's or the processor's own macros.
//
// Building with HALVEX_PORTABLE (cmake -DHALVEX_PORTABLE=ON) sets every
// one to 0, so that the plain forms are built and tested on any host.
//
// The compilers the build takes are GCC and clang: their builtins
// (__builtin_ctz, __builtin_sub_overflow ...), attributes and empty asm
// statements that only keep a value where it is (which every target of
// theirs has) are not asked about here.
#pragma once

#if defined(HALVEX_PORTABLE) && HALVEX_PORTABLE
#define HALVEX_HOST_NATIVE 0
#else
#define HALVEX_HOST_NATIVE 1
#endif

// x86-64 assembly in GNU asm statements, flag outputs ("=@cc...") included.
#if HALVEX_HOST_NATIVE && defined(__x86_64__) && defined(__GNUC__)
#define HALVEX_HOST_X86_ASM 1
#else
#define HALVEX_HOST_X86_ASM 0
#endif

// The SSE2 intrinsics (<emmintrin.h>), which every x86-64 processor runs.
#if HALVEX_HOST_NATIVE && defined(__SSE2__)
#define HALVEX_HOST_SSE2 1
#else
#define HALVEX_HOST_SSE2 0
#endif

// Functions compiled for AVX2 alone (target("avx2"), <immintrin.h>) and
// called after __builtin_cpu_supports("avx2") found the processor has it.
#if HALVEX_HOST_NATIVE && defined(__x86_64__) && defined(__GNUC__)
#define HALVEX_HOST_AVX2 1
#else
#define HALVEX_HOST_AVX2 0
#endif

// Functions made twice by target_clones, for AVX2 and for any x86-64, the
// one to run picked by the loader (an ELF indirect function).
#if HALVEX_HOST_NATIVE && defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define HALVEX_HOST_CLONES 1
#else
#define HALVEX_HOST_CLONES 0
#endif

// The processor's name by CPUID (<cpuid.h>).
#if HALVEX_HOST_NATIVE && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define HALVEX_HOST_CPUID 1
#else
#define HALVEX_HOST_CPUID 0
#endif

// GCC's own optimization pragmas (#pragma GCC optimize), which clang does
// not take.
#if HALVEX_HOST_NATIVE && defined(__GNUC__) && !defined(__clang__)
#define HALVEX_HOST_GCC_PRAGMAS 1
#else
#define HALVEX_HOST_GCC_PRAGMAS 0
#endif
