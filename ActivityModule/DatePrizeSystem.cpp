#include "ActivityModule/DatePrizeSystem.h"
