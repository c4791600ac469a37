#include "launcher/consoles/consoles_module.h"

#include "launcher/launcher_extension.h"

namespace {

const LauncherExtension kConsolesModule = {.name = "consoles", .view = -1, .console_binds = &kConsoleKeyBinds};

}  // namespace

void launcher_consoles_register() { launcher_extension_register(&kConsolesModule); }
