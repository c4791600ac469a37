#pragma once
#if defined(__x86_64__) && defined(__GNUC__)
#endif
#include "base/host.h"
#ifdef __SSE2__
#endif
// #if defined(__clang__) in a comment
#if HALVEX_HOST_X86_ASM  // (not __aarch64__)
#elif defined(_MSC_VER)
#endif
