// Leak-checker suppressions for this test binary: SDL's video start-up opens
// a D-Bus connection whose buffers libdbus keeps until the process exits.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
