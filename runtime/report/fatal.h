// Fatal error: "FATAL: %s" on standard error, exit status 1. The program's
// own definition (with a message box) replaces the one in runtime/report/fatal.cpp.
#pragma once

[[noreturn]] void Die(const char* message);
