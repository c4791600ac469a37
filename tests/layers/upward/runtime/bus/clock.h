#pragma once
#include "runtime/frame/driver.h"
