// Console start-up and the register entry points of the CPU-state bus.
#pragma once
#include "runtime/bus/register_access.h"
#include "snes/snes.h"
