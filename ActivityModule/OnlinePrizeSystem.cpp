#include "ActivityModule/OnlinePrizeSystem.h"
