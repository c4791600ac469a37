// Other consoles' media and bindings as a launcher extension module: the
// binding files of the PlayStation, NES, N64, Genesis and Game Boy runtimes
// behind the core's binding calls, and its registration with the core.
#pragma once

struct LauncherConsoleBinds;

// Registers the module with the launcher's core. Call once before the
// launcher runs.
void launcher_consoles_register();

// The keyboard-binding table the module hands the core.
extern const LauncherConsoleBinds kConsoleKeyBinds;
