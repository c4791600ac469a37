#pragma once
#include "runtime/bridge/run.h"
