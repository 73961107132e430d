#include "ActivityModule/DailyLotterySystemNew.h"
