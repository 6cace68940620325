#pragma once

#include <string_view>

namespace Engine {

// Well-formed UTF-8 only: no overlong forms, surrogates, values past U+10FFFF, stray continuation
// bytes or cut-off sequences.
bool IsValidUtf8(std::string_view text);

}  // namespace Engine
