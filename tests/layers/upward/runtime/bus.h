#pragma once
#include "snes/console.h"
