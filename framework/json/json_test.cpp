/*
 * Reads literal JSON texts and compares the results with expected values, for the array reader,
 * the read-only holders and the min-max pair. Failing texts for the array reader sit in a table
 * that pairs a read with a fragment of its message. Point stands for an element type the reader
 * has no branch for, so it is read through its own from_json.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/json/json_helper.h"
#include "framework/json/min_max_curve_float_pair.h"
#include "framework/json/read_only.h"

namespace Vennik::Utilities {
namespace {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
// Found by argument-dependent lookup, so it has to stay in Point's namespace. at() throws on a
// missing key, which the {"x":1} case below relies on.
void from_json(const nlohmann::json& j, Point& p) {
  p.x = j.at("x").get<int>();
  p.y = j.at("y").get<int>();
}

TEST(JsonHelper, ReadsArrays) {
  EXPECT_EQ(JsonHelper::GetJsonArray<int>("[1,2,3]"), (std::vector<int>{1, 2, 3}));
  // Whitespace around the array and its numbers is accepted, and 2147483647 is the largest value a
  // 32-bit int takes.
  EXPECT_EQ(JsonHelper::GetJsonArray<int>(" [ -4 , 2147483647 ]\n"), (std::vector<int>{-4, 2147483647}));
  EXPECT_TRUE(JsonHelper::GetJsonArray<int>("[]").empty());
  EXPECT_EQ(JsonHelper::GetJsonArray<std::string>(R"(["Ace", "Dar\"k\"", "line\nbreak", "\u00e9"])"),
            (std::vector<std::string>{"Ace", "Dar\"k\"", "line\nbreak", "\xc3\xa9"}));
  // A whole number is accepted where a float is asked for; the reverse, 1.5 as an int, is an error
  // in the table below.
  EXPECT_EQ(JsonHelper::GetJsonArray<float>("[1, 2.5]"), (std::vector<float>{1.0f, 2.5f}));
  EXPECT_EQ(JsonHelper::GetJsonArray<bool>("[true,false]"), (std::vector<bool>{true, false}));
  EXPECT_EQ(JsonHelper::GetJsonArray<Point>(R"([{"x":1,"y":2}])"), (std::vector<Point>{{1, 2}}));
}

TEST(JsonHelper, ErrorsNameWhatIsWrong) {
  struct Case {
    std::function<void()> read;
    const char* message;
  };
  // The range cases sit one past each end of int: 2147483648 is parsed as unsigned and -2147483649
  // as signed, so together they reach both range checks in Element.
  const Case cases[] = {
      {[] { JsonHelper::GetJsonArray<int>("[1,2"); }, "Malformed JSON"},
      {[] { JsonHelper::GetJsonArray<int>(""); }, "Malformed JSON"},
      {[] { JsonHelper::GetJsonArray<int>("[1] trailing"); }, "Malformed JSON"},
      {[] { JsonHelper::GetJsonArray<int>(std::string(100000, '[') + std::string(100000, ']')); }, "nests deeper than"},
      {[] { JsonHelper::GetJsonArray<int>(R"({"array": [1]})"); }, "Expected a JSON array, found object."},
      {[] { JsonHelper::GetJsonArray<int>("5"); }, "Expected a JSON array, found number."},
      // Text that would have closed a wrapping object early is just malformed here.
      {[] { JsonHelper::GetJsonArray<int>(R"([1]}, "x": {)"); }, "Malformed JSON"},
      {[] { JsonHelper::GetJsonArray<int>(R"([1, "2"])"); },
       "Element 1 of the JSON array is not a whole number: \"2\""},
      {[] { JsonHelper::GetJsonArray<int>("[1.5]"); }, "Element 0 of the JSON array is not a whole number: 1.5"},
      {[] { JsonHelper::GetJsonArray<int>("[true]"); }, "Element 0 of the JSON array is not a whole number: true"},
      {[] { JsonHelper::GetJsonArray<int>("[2147483648]"); }, "Element 0 of the JSON array is not a number in range"},
      {[] { JsonHelper::GetJsonArray<int>("[-2147483649]"); }, "Element 0 of the JSON array is not a number in range"},
      {[] { JsonHelper::GetJsonArray<std::string>("[\"a\", null]"); },
       "Element 1 of the JSON array is not a string: null"},
      {[] { JsonHelper::GetJsonArray<float>("[\"1\"]"); }, "Element 0 of the JSON array is not a number"},
      {[] { JsonHelper::GetJsonArray<Point>(R"([{"x":1}])"); }, "Element 0 of the JSON array cannot be read"},
  };
  // ADD_FAILURE records the miss and lets the loop go on, so one bad case does not hide those
  // after it. An exception of another type leaves the loop and fails the test.
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const JsonArrayError& e) {
      // A fragment is enough, since the messages also carry the parser's own wording or a sample
      // of the element.
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
    }
  }
}

TEST(ReadOnly, HoldsTheAuthoredValue) {
  using namespace Vennik::DataStructures::ReadOnlyData;
  auto text = nlohmann::json::parse(R"({"name": "Cup", "count": 3, "speed": 1.5})");
  auto name = text.at("name").get<ReadOnlyString>();
  auto count = text.at("count").get<ReadOnlyInt>();
  auto speed = text.at("speed").get<ReadOnlyFloat>();
  EXPECT_EQ(name.Value(), "Cup");
  // Goes through the implicit conversion, not Value(); the reference binds to the string inside
  // the holder.
  const std::string& asText = name;
  EXPECT_EQ(asText, "Cup");
  int asInt = count;
  EXPECT_EQ(asInt, 3);
  EXPECT_FLOAT_EQ(speed.Value(), 1.5f);
  // The held value is value-initialized, so an unfilled holder reads 0 and not garbage.
  EXPECT_EQ(ReadOnlyInt().Value(), 0);
}

TEST(MinMaxCurveFloatPair, ReadsConstantsAndRanges) {
  using Vennik::DataStructures::MinMaxCurveFloatPair;
  auto constant = nlohmann::json::parse(R"({"MinMaxCurve": 2.5, "FloatValue": 1})").get<MinMaxCurveFloatPair>();
  EXPECT_EQ(constant.MinMaxCurve.mode, Engine::ParticleSystemCurveMode::Constant);
  EXPECT_FLOAT_EQ(constant.MinMaxCurve.constant(), 2.5f);
  EXPECT_FLOAT_EQ(constant.FloatValue, 1.0f);
  auto range = nlohmann::json::parse(R"({"MinMaxCurve": [1, 3], "FloatValue": 0.5})").get<MinMaxCurveFloatPair>();
  EXPECT_EQ(range.MinMaxCurve.mode, Engine::ParticleSystemCurveMode::TwoConstants);
  // Halfway between 1 and 3 is 2.
  EXPECT_FLOAT_EQ(range.MinMaxCurve.Evaluate(0.5f), 2.0f);
  // A round trip through to_json and from_json; the defaulted comparison covers both the curve and
  // the float.
  EXPECT_EQ(nlohmann::json(range).get<MinMaxCurveFloatPair>(), range);
  EXPECT_THROW(nlohmann::json::parse(R"({"MinMaxCurve": [1], "FloatValue": 0})").get<MinMaxCurveFloatPair>(),
               nlohmann::json::exception);
}

}  // namespace
}  // namespace Vennik::Utilities
