/*
 * Pins down which texts the number parser accepts and which it turns into nullopt. Tables of text
 * and expected value cover whole numbers and floating point, and single checks cover the edges of
 * narrower types. The floating-point test changes the process-wide locale and puts it back at its
 * end. The last test covers the trimming that callers apply themselves, because the parser refuses
 * surrounding white space.
 */
#include "engine/core/invariant_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

using Engine::ParseInvariant;

namespace {

TEST(InvariantNumberTest, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  // The digits are read as an unsigned magnitude, and a minus raises the limit by one. So
  // 9223372036854775808 is over the limit without a sign, but equals it with a minus and gives the
  // minimum.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"12a", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInvariant<int64_t>(c.text), c.value);
  }
}

TEST(InvariantNumberTest, NarrowAndUnsignedTypesKeepTheirRange) {
  EXPECT_EQ(ParseInvariant<int32_t>("2147483647"), 2147483647);
  EXPECT_EQ(ParseInvariant<int32_t>("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ParseInvariant<int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInvariant<int8_t>("-128"), int8_t{-128});
  // 128 still fits the unsigned 8-bit magnitude, so it is the limit of 127 that refuses it, not
  // the digit reader.
  EXPECT_EQ(ParseInvariant<int8_t>("128"), std::nullopt);
  EXPECT_EQ(ParseInvariant<uint16_t>("65535"), uint16_t{65535});
  EXPECT_EQ(ParseInvariant<uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(ParseInvariant<uint32_t>("-1"), std::nullopt);
  // For unsigned types a minus is accepted when nothing but zeros follow.
  EXPECT_EQ(ParseInvariant<uint32_t>("-0"), 0u);
  EXPECT_EQ(ParseInvariant<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
}

TEST(InvariantNumberTest, FloatingPointIgnoresTheLocale) {
  // A decimal-comma locale must not change what is read; setup generates one where it can.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  // If this locale is not installed, the call changes nothing and the cases run under the current
  // one.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // One digit on either side of the point is enough, so "5." and ".5" pass while "." fails.
  // "1e400" is well formed but too large for a double.
  const Case cases[] = {
      {"2.5", 2.5},
      {"-2.5", -2.5},
      {"+2.5", 2.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"1e-3", 1e-3},
      {"1E+3", 1000.0},
      {"3", 3.0},
      {"2,5", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"nan", std::nullopt},
      {"0x1p3", std::nullopt},
      {" 1.5", std::nullopt},
      {"1.5 ", std::nullopt},
      {"1e400", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInvariant<double>(c.text), c.value);
  }
  EXPECT_EQ(ParseInvariant<float>("0.25"), 0.25f);
  EXPECT_EQ(ParseInvariant<float>("1e39"), std::nullopt);  // beyond float, within double
  EXPECT_EQ(ParseInvariant<double>("1e39"), 1e39);
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(InvariantNumberTest, NumberSpaceTrimKeepsInnerTextAndOtherCharacters) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // The last case is a UTF-8 no-break space, which is not trimmed. Its literal is split because a
  // hex escape would otherwise take the digits of "12" as its own.
  const Case cases[] = {{" \t12\r\n", "12"},
                        {"\v\f1 2 ", "1 2"},
                        {"   ", ""},
                        {"", ""},
                        {"\xC2\xA0"
                         "12",
                         "\xC2\xA0"
                         "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Engine::TrimNumberSpace(c.text), c.trimmed);
  }
  EXPECT_EQ(ParseInvariant<int>(Engine::TrimNumberSpace(" 42 ")), 42);
}

}  // namespace
