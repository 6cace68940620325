/*
 * Numbers the kinds of notice; error logs print the number.
 */
#pragma once

#include <cstdint>

namespace Vennik::Notices {

enum class NoticeType : int32_t { None = 0, Warning = 1, Error = 2, Success = 3 };

}  // namespace Vennik::Notices
