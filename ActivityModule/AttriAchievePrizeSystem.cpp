#include "ActivityModule/AttriAchievePrizeSystem.h"
