// A warning for the save row: the battery save cannot be written this
// session (a save of another size whose numbered copies fill every name).
#pragma once
#include "launcher/launcher_model.h"

// The warning for the model's save file and chosen ROM, or null. Cheap to
// ask every frame: the ROM's save size and the file names are looked at
// again only when the ROM, the save file or its folder changed.
const char* launcher_model_save_note(LauncherModel* m);
