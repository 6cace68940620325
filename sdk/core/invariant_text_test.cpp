/*
 * Pins down which texts parse as numbers, what numbers look like as text, and that the process
 * locale affects neither. The first three tests walk tables of inputs and expected results, where
 * std::nullopt stands for a rejected text. The last one installs a locale with a decimal comma,
 * repeats a few conversions and puts the old locale back.
 */
#include "sdk/core/invariant_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <string>

using Orv::Internal::Utils::InvariantText;

namespace {

struct IntCase {
  const char* text;
  std::optional<int32_t> expected;
};

// Covers both ends of the 32-bit range and the first value beyond each. Text left over after the
// digits rejects the whole input: "30s" is not read as 30, nor "1.5" as 1.
TEST(InvariantText, ParsesWholeNumbers) {
  const IntCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"  12\t", 12},
      {"\n-3 ", -3},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1.5", std::nullopt},
      {"30s", std::nullopt},
      {"1 2", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
      {"true", std::nullopt},
      {"0x10", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InvariantText::ParseInt(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(InvariantText::ParseLong("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(InvariantText::ParseLong("9223372036854775808"), std::nullopt);
}

struct DoubleCase {
  const char* text;
  std::optional<double> expected;
};

// Digits may be missing on one side of the point but not on both: ".5" and "5." parse, "." does
// not. An overflow such as "1e999" is rejected rather than turned into infinity.
TEST(InvariantText, ParsesFloatingPoint) {
  const DoubleCase cases[] = {
      {"2.5", 2.5},
      {"-0.25", -0.25},
      {"+1", 1.0},
      {".5", 0.5},
      {"5.", 5.0},
      {" 1e3 ", 1000.0},
      {"1E-2", 0.01},
      {"-2.5e+2", -250},
      {"2,5", std::nullopt},
      {"", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"inf", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"0x1p3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e999", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(InvariantText::ParseDouble(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(InvariantText::ParseFloat("3.25"), 3.25f);
  EXPECT_EQ(InvariantText::ParseFloat("1e39"), std::nullopt);  // beyond float
}

struct FormatCase {
  double value;
  const char* text;
};

// The rows around 0.0001 and 1e15 fix where the scientific form begins.
TEST(InvariantText, FormatsInTheGeneralForm) {
  const FormatCase cases[] = {
      {0.0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {10800.0, "10800"},
      {-18000.0, "-18000"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0001, "0.0001"},
      {0.00001, "1E-05"},
      {1.5e-7, "1.5E-07"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1.2345678901234568e17, "1.2345678901234568E+17"},
      {-1.0, "-1"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(InvariantText::Format(c.value), c.text) << c.text;
  EXPECT_EQ(InvariantText::Format(2.5f), "2.5");
  // Needs the float overload: widened to double first, the value would print as
  // 0.10000000149011612.
  EXPECT_EQ(InvariantText::Format(0.1f), "0.1");
  EXPECT_EQ(InvariantText::Format(1234567.0f), "1234567");
  // Floats switch at exponent 7; 1234567 above has exponent 6 and stays plain.
  EXPECT_EQ(InvariantText::Format(1e7f), "1E+07");
  // This is one beyond 2^53 in size, so a detour through double would change the last digit.
  EXPECT_EQ(InvariantText::Format(int64_t{-9007199254740993}), "-9007199254740993");
  // Every formatted double reads back as itself.
  for (double v : {0.1, 2.0 / 3.0, 1e-300, 6.02214076e23, -123.456})
    EXPECT_EQ(InvariantText::ParseDouble(InvariantText::Format(v)), v);
}

// Under this facet a stream would write 1234567.25 as "1.234.567,25", since "\3" means groups of
// three digits.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// A device culture with a decimal comma changes nothing: neither the C++ global locale nor,
// where one is installed, the C locale.
TEST(InvariantText, IgnoresTheProcessLocale) {
  // The new locale takes ownership of the facet and deletes it when no locale uses it any more.
  std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Copied into a string because later setlocale calls may overwrite the returned buffer.
  std::string savedC = std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C";
  // Stops at the first installed name; if none is, the C locale stays as it was and only the C++
  // one is tested.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_ALL, name)) break;
  EXPECT_EQ(InvariantText::Format(2.5), "2.5");
  EXPECT_EQ(InvariantText::Format(1234567.25), "1234567.25");
  EXPECT_EQ(InvariantText::ParseDouble("2.5"), 2.5);
  EXPECT_EQ(InvariantText::ParseDouble("2,5"), std::nullopt);
  EXPECT_EQ(InvariantText::ParseInt("1.000"), std::nullopt);
  // Both locales are process-wide, so they are restored for the tests that follow.
  std::setlocale(LC_ALL, savedC.c_str());
  std::locale::global(previousGlobal);
}

}  // namespace
