#include "runtime/bus.h"
#include "snes/console.h"
#include "snes/scheduler.h"
