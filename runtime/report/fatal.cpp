/*
 * Prints a message to standard error and exits with status 1; being weak, this definition gives
 * way to a strong one at link time.
 */
#include "runtime/report/fatal.h"

#include <cstdio>
#include <cstdlib>

[[gnu::weak]] void Die(const char* message) {
  fprintf(stderr, "FATAL: %s\n", message ? message : "Unknown fatal error");
  fflush(stderr);
  exit(1);
}
