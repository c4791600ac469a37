#include "runtime/bus.h"
#include "snes/console.h"
