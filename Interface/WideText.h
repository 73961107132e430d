// The wide-text type of the host border: wide texts (player names, letters,
// wide properties) are UTF-16 on every platform.
#pragma once

#include <string>

using WideChar = char16_t;
using WideString = std::u16string;
