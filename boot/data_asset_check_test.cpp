/*
 * Runs the start-up data check on a copy of the authored assets, first intact and then with one
 * file damaged per case. The intact run matters to the second test too: if sound data were
 * refused, a refusal there would say nothing about the damage. Both tests call CheckDataAssets, so
 * they cover the settings load as well as the table of checks.
 */
#include "boot/data_asset_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/resources/resources.h"
#include "game/data/game_assets.h"
#include "game/data/testing/broken_assets.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A copy of the authored data in a temporary folder, one file broken at a time.
class DataAssetCheckTest : public Core::Data::Testing::AuthoredDataCopy {};

TEST_F(DataAssetCheckTest, TheAuthoredDataPassesEveryCheck) {
  EXPECT_NO_THROW(Core::Boot::CheckDataAssets());
  std::set<std::string> names;
  // The second member of insert's result is false when the label is already in the set, so two
  // checks with one label fail here and the message prints it.
  for (const auto& c : Core::Boot::DataAssetChecks()) EXPECT_TRUE(names.insert(c.what).second) << c.what;
}

TEST_F(DataAssetCheckTest, EachBrokenAssetStopsTheStartNamingTheFileAndTheMember) {
  // Each case gives a file, an edit and the quoted member path to look for, with array positions
  // counted from zero: text in the first clip's Length must be reported as 'Clips[0].Length'. The
  // edits mix wrong types, removed members and unacceptable values such as a Speed of -1. A rack
  // case works only while some level's TemplateDir leads to that rack.
  const std::vector<BrokenAsset> cases = {
      {"", "Environment/Table.json", [](json& j) { j["Size"] = "large"; }, "'Size'"},
      {"", "Environment/Cup.json", [](json& j) { j["Height"] = "tall"; }, "'Height'"},
      {"", "Environment/CameraPoses.json", [](json& j) { j.erase("Start"); }, "'Start'"},
      {"", "Environment/Crowd.json", [](json& j) { j["Supporters"][0]["Heading"] = "north"; },
       "'Supporters[0].Heading'"},
      {"", "Animations/Figure.json", [](json& j) { j["defaultState"] = 5; }, "'defaultState'"},
      {"", "Animations/Supporter.json", [](json& j) { j["defaultState"] = 5; }, "'defaultState'"},
      {"", "Audio/AudioClips.json", [](json& j) { j["Clips"][0]["Length"] = "long"; }, "'Clips[0].Length'"},
      {"", "UI/Notices.json", [](json& j) { j["FontSize"] = "big"; }, "'FontSize'"},
      {"", "AdMediation/AdMediationSettings.json", [](json& j) { j["showSeconds"] = -1; }, "'showSeconds'"},
      {"", "Analytics/AnalyticsTransportSettings.json", [](json& j) { j["maxBatchEvents"] = "many"; },
       "'maxBatchEvents'"},
      {"", "Racks/Rack601.json", [](json& j) { j["Cups"][0]["Kind"] = "Gold"; }, "'Cups[0].Kind'"},
      {"", "Racks/Rack1011.json", [](json& j) { j["Groups"][0]["Mover"]["Speed"] = -1; }, "'Groups[0].Mover.Speed'"},
      {"", "Racks/Rack1012.json", [](json& j) { j["Fields"][0]["Follow"] = 40; }, "'Fields[0].Follow'"},
      {"", "User/DefaultUserData.json", [](json& j) { j["UserEarning"]["CoinAmount"] = -1; },
       "'UserEarning.CoinAmount'"},
      {"", "Themes/ThemeTemplates.json", [](json& j) { j["Board"]["Name"] = 3; }, "'Board.Name'"},
      {"", "OrvSettings.json", [](json& j) { j["GameName"] = 3; }, "'GameName'"},
      {"", "Consent/ConsentPlatformSettings.json", [](json& j) { j["updateAnswer"] = 3; }, "'updateAnswer'"},
      {"", "Settings/GameSettings.json", [](json& j) { j.erase("BallRadius"); }, "'BallRadius'"},
  };
  ExpectEachRefused(cases, [] { Core::Boot::CheckDataAssets(); });
}

}  // namespace
