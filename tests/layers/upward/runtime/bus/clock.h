#pragma once
#include "runtime/frame/driver.h"
#include "snes/scheduler.h"
