#pragma once
// Whole numbers with thousands grouping for counters and prices.

#include <string>

namespace Vennik::Extensions {

// The number in the "N0" pattern: groups of three digits, no decimals, a leading minus for
// negatives. Grouped with "," when the device culture is exactly "en-US", with "." otherwise
// (1234567 -> "1,234,567" or "1.234.567").
std::string ToDottedString(int number);

// The same with the culture given ("en-US" -> ",", anything else -> ".").
std::string ToDottedString(int number, const std::string& cultureName);

}  // namespace Vennik::Extensions
