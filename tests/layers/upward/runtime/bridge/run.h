#pragma once
#include "runtime/bodies/kit.h"
#include "runtime/bus/clock.h"
