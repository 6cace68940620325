/*
 * Pins down how remote text becomes settings: the table of single-value rows, the separate reader
 * for the house list, and the refusal messages both give. The fixture supplies small level and
 * formation catalogues plus settings objects, and the tests pass text through ReadTunable or
 * ReadHouses and inspect either the value or the problem. Two tests go full circle, writing the
 * current settings out as defaults and reading them back, so the writing and reading halves are
 * held to one format.
 */
#include "boot/remote_tunables.h"

#include <gtest/gtest.h>

#include <set>

using namespace Core::Boot;
using Core::Data::FormationContainer;
using Core::Data::FormationData;
using Core::Data::LevelContainer;
using Core::Data::LevelData;

namespace {

// Scans the table for the row with this key and throws when there is none, so a misspelt key in a
// test ends that test instead of checking some other row. The reference points into the table
// itself, not at a copy.
const RemoteTunable& Row(const std::string& key) {
  for (auto& t : RemoteTunables())
    if (t.key == key) return t;
  throw std::out_of_range(key);
}

// The catalogues know levels 301, 302 and 601, but the one formation belongs to 601. That gap lets
// the tests tell the two lookups apart: 301 is a valid house level and yet an invalid gift
// formation.
class RemoteTunablesTest : public ::testing::Test {
 protected:
  RemoteTunablesTest() {
    for (int id : {301, 302, 601}) {
      auto level = std::make_shared<LevelData>();
      level->Id = id;
      levels.Levels.push_back(level);
    }
    auto formation = std::make_shared<FormationData>();
    formation->LevelId = 601;
    formations.Formations.push_back(formation);
  }
  LevelContainer levels;
  FormationContainer formations;
  // Holds pointers to the two containers above, so it sees what the constructor body adds after
  // this member has been initialised.
  TunableCatalogues catalogues{&levels, &formations};
  Core::Data::GameSettings game;
  Core::Data::RewardSettings rewards;
  Core::Data::AiSettings ai;
  TunableTargets targets{&game, &rewards, &ai};
};

TEST_F(RemoteTunablesTest, EveryKeyOnceAndEachRowDrivesItsOwnField) {
  std::set<std::string> keys;
  // insert reports false in second when the key is already in the set, which is how a repeated key
  // shows.
  for (auto& t : RemoteTunables()) EXPECT_TRUE(keys.insert(t.key).second) << t.key << " is listed twice";
  // The house list goes through ReadHouses and HousesDefault, so its key must stay out of the
  // table of single values.
  EXPECT_EQ(keys.count(HouseInfoKey), 0u);

  // The two integer fields get different values, 11 and 7, so a row wired to the other one's field
  // would return the wrong number.
  game.WorldChangeInterval = 11;
  rewards.GiftCoinPercentage = 0.25f;
  rewards.GiftFormationIds = {601};
  ai.PointIncreaseAmountAtWin = 7;
  game.IsSafeMode = false;
  EXPECT_EQ(TunableDefault(Row("world_change_interval"), targets), 11);
  // JSON holds the number as a double, so it is brought back to float and compared with a
  // tolerance.
  EXPECT_FLOAT_EQ(TunableDefault(Row("gift_coin_percentage"), targets).get<float>(), 0.25f);
  EXPECT_EQ(TunableDefault(Row("gift_formation_ids"), targets), nlohmann::json::array({601}));
  EXPECT_EQ(TunableDefault(Row("ai_point_increase_amount_at_win"), targets), 7);
  EXPECT_EQ(TunableDefault(Row("is_safe_mode"), targets), false);

  // A value read back through a row lands in the field its default came from.
  for (auto& t : RemoteTunables()) {
    SCOPED_TRACE(t.key);
    std::string text = TunableDefault(t, targets).dump();
    // dump puts quotes around a JSON string, while ReadTunable is given the bare text; numbers,
    // booleans and arrays are passed on just as dumped.
    if (text.front() == '"') text = TunableDefault(t, targets).get<std::string>();
    auto read = ReadTunable(t, text, catalogues);
    ASSERT_TRUE(read.value) << read.problem;
    // Fresh settings objects receive the value, so the comparison below can't pass merely by
    // reading the objects the default came from.
    Core::Data::GameSettings g2;
    Core::Data::RewardSettings r2;
    Core::Data::AiSettings a2;
    TunableTargets other{&g2, &r2, &a2};
    ApplyTunable(t, other, *read.value);
    EXPECT_EQ(TunableDefault(t, other), TunableDefault(t, targets));
  }
}

struct ValueCase {
  const char* key;
  const char* text;
  bool accepted;
  const char* problem;  // fragment of the refusal
};

// Each case gives one row a text and expects either a value or a refusal that contains the given
// fragment. Booleans must be exactly true or false, so 1, yes, TRUE and the empty text are
// refused. Zero passes where -1 does not, and 99999999999 fails because it exceeds 2147483647. An
// empty formation list is accepted, but [301] is refused because 301 is only a level in this
// fixture.
TEST_F(RemoteTunablesTest, RemoteValuesMeetTheirTypeAndRange) {
  const ValueCase cases[] = {
      {"is_cola_theme_enabled", "true", true, ""},
      {"is_cola_theme_enabled", "false", true, ""},
      {"is_cola_theme_enabled", "yes", false, "\"yes\" is not a boolean"},
      {"is_safe_mode", "1", false, "\"1\" is not a boolean"},
      {"new_theme_enable", "", false, "\"\" is not a boolean"},
      {"camera_animation_enable", "TRUE", false, "is not a boolean"},
      {"world_change_interval", "0", true, ""},
      {"world_change_interval", "abc", false, "\"abc\" is not a 32-bit integer"},
      {"world_change_interval", "-1", false, "\"-1\" is negative"},
      {"world_change_interval", "99999999999", false, "is not a 32-bit integer"},
      {"other_gifts_start_house_index", "-4", false, "is negative"},
      {"gift_coin_percentage", "0.35", true, ""},
      {"gift_cup_percentage", "-0.1", false, "\"-0.1\" is negative"},
      {"gift_skin_percentage", "inf", false, "is not a finite number"},
      {"ai_point_decrease_amount_at_lose", "-2", false, "is negative"},
      {"ai_point_increase_amount_at_win", "3", true, ""},
      {"min_aim_margin_of_error", "-0.5", false, "is negative"},
      {"max_aim_margin_of_error", "1.5", true, ""},
      {"gift_formation_ids", "[601]", true, ""},
      {"gift_formation_ids", "[]", true, ""},
      {"gift_formation_ids", "{}", false, "is not a JSON array of integers"},
      {"gift_formation_ids", "[601, 1.7]", false, "member 1.7 is not a 32-bit integer"},
      {"gift_formation_ids", "[true]", false, "member true is not a 32-bit integer"},
      {"gift_formation_ids", "[301]", false, "formation 301 is not in the formation catalogue"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.text);
    auto read = ReadTunable(Row(c.key), c.text, catalogues);
    EXPECT_EQ(read.value.has_value(), c.accepted) << read.problem;
    // Accepted cases carry an empty fragment, so the message is searched for refused ones alone.
    if (!c.accepted) {
      EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
    }
  }
}

TEST_F(RemoteTunablesTest, LongOrControlTextIsShownShortAndEscaped) {
  // The refused text is 100,000 characters long, yet the whole message must stay below 100, so the
  // message may quote just a part of it.
  std::string huge(100000, 'x');
  auto read = ReadTunable(Row("world_change_interval"), huge + "\n\x01", catalogues);
  ASSERT_FALSE(read.value);
  EXPECT_LT(read.problem.size(), 100u);
  // The byte 0xff can't occur in valid UTF-8, so this also requires that a message can be built
  // from malformed text. The line break must not reach the message raw, or one refusal would
  // spread over two log lines.
  auto control = ReadTunable(Row("is_safe_mode"), "a\nb\xff", catalogues);
  EXPECT_EQ(control.problem.find('\n'), std::string::npos) << control.problem;
}

TEST_F(RemoteTunablesTest, HouseListsAreWholeAndIntegral) {
  // Extra is a member the house reader does not know, and a fractional one at that; the first case
  // expects it to be ignored.
  const char* good = R"({"Id":0,"TotalWinCount":1,"TotalMatchCount":2,"TotalThrowCount":3,"Levels":[301,302],"Extra":1.5})";
  // Builds a one-house list with a single part of the good text swapped. The part must occur in
  // that text: find would otherwise return npos and replace would throw std::out_of_range.
  auto house = [&](const std::string& replace, const std::string& with) {
    std::string text = good;
    text.replace(text.find(replace), replace.size(), with);
    return "[" + text + "]";
  };
  // An empty second string marks the case that must be accepted. The wrong numbers are ones a
  // loose conversion would let through: 1.7 would be cut to 1, true would become 1, and 4294967296
  // is 2 to the power 32, which wraps to 0 in 32 bits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[" + std::string(good) + "]", ""},
      {"{\"Id\": 1}", "not a JSON array of houses"},
      {"[]", "the house list is empty"},
      {"[1", "is not JSON"},
      {"[3]", "house 0 is not an object"},
      {house("\"Id\":0", "\"Id\":1.7"), "house 0 \"Id\" 1.7 is not a 32-bit integer"},
      {house("\"TotalWinCount\":1", "\"TotalWinCount\":true"), "\"TotalWinCount\" true is not a 32-bit integer"},
      {house("\"TotalMatchCount\":2", "\"TotalMatchCount\":\"2\""), "\"TotalMatchCount\" \"2\" is not a 32-bit integer"},
      {house("\"TotalThrowCount\":3", "\"TotalThrowCount\":4294967296"), "is not a 32-bit integer"},
      {house("\"TotalThrowCount\":3", "\"TotalThrowCount\":-3"), "\"TotalThrowCount\" -3 is negative"},
      {house("\"TotalThrowCount\":3,", ""), "house 0 has no \"TotalThrowCount\""},
      {house("[301,302]", "[]"), "house 0 has no levels"},
      {house("[301,302]", "301"), "house 0 has no \"Levels\" array"},
      {house("[301,302]", "[301,2.5]"), "house 0 level 2.5 is not a 32-bit integer"},
      {house("[301,302]", "[301,999]"), "house 0 level 999 is not in the level catalogue"},
  };
  for (auto& [text, problem] : cases) {
    SCOPED_TRACE(text);
    auto read = ReadHouses(text, catalogues);
    EXPECT_EQ(read.value.has_value(), problem.empty()) << read.problem;
    if (problem.empty() && read.value) {
      ASSERT_EQ(read.value->size(), 1u);
      const auto& h = *(*read.value)[0];
      // The extra parentheses keep the commas inside the braces from being taken as separators
      // between macro arguments.
      EXPECT_EQ((std::vector<int>{h.Id, h.TotalWinCount, h.TotalMatchCount, h.TotalThrowCount}),
                (std::vector<int>{0, 1, 2, 3}));
      EXPECT_EQ(h.Levels, (std::vector<int>{301, 302}));
    } else {
      EXPECT_NE(read.problem.find(problem), std::string::npos) << read.problem;
    }
  }
}

TEST_F(RemoteTunablesTest, HouseDefaultsReadBackAsTheSameHouses) {
  auto h = std::make_shared<Core::Data::HouseData>();
  h->Id = 2;
  // The levels are deliberately out of numeric order, so the comparison below also shows that the
  // order of the list survives.
  h->Levels = {601, 301};
  h->TotalMatchCount = 5;
  h->TotalWinCount = 4;
  h->TotalThrowCount = 6;
  levels.Houses = {h};
  auto read = ReadHouses(HousesDefault(levels).dump(), catalogues);
  ASSERT_TRUE(read.value) << read.problem;
  ASSERT_EQ(read.value->size(), 1u);
  const auto& back = *(*read.value)[0];
  EXPECT_EQ(back.Id, 2);
  EXPECT_EQ(back.Levels, h->Levels);
  EXPECT_EQ((std::vector<int>{back.TotalMatchCount, back.TotalWinCount, back.TotalThrowCount}),
            (std::vector<int>{5, 4, 6}));
}

}  // namespace
