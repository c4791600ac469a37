#if defined(__clang__)
#endif
