#include "ActivityModule/FreshmanCardSystem.h"
