#include "game/bank.h"
