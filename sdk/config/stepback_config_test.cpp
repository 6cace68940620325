// The stepback and line-item records and the legacy records, as JSON.

#include <gtest/gtest.h>

#include <string>

#include "sdk/config/legacy_records.h"
#include "sdk/config/orv_game_config.h"
#include "sdk/config/stepback_config.h"

namespace {

using nlohmann::json;
using Orv::Data::Responses::Stepback::StepbackAdLoad;
using Orv::Data::Responses::Stepback::StepbackConfig;
using Orv::Data::Responses::Stepback::StepbackConfigThreshold;
using Orv::Data::Responses::Stepback::StepbackFillEvent;
using Orv::Internal::GameConfig::OrvGameConfig;

TEST(StepbackConfigJson, DefaultAndMadeUpConfigurations) {
  // The outermost braces are the array's element list and the next pair is its single object:
  // [{"cpm":0.0,"stepback":3000}].
  const json step = json::array({{{"cpm", 0.0}, {"stepback", 3000}}});
  const json expectedDefault = {
      {"banner_lat_restricted_networks", json::array()},
      {"interstitial_lat_restricted_networks", json::array()},
      {"rewarded_lat_restricted_networks", json::array()},
      {"exclude_networks", json::array()},
      {"ad_timeout", 30},
      {"banner_cpm_thresholds", step},
      {"interstitial_cpm_thresholds", step},
      {"rewarded_cpm_thresholds", step},
      {"enable_logging", false},
      {"is_user_lat", false},
  };
  // The default configuration differs from a bare StepbackConfig: each format has one step, at
  // floor 0 with stepback 3000.
  EXPECT_EQ(json(OrvGameConfig::GetDefaultStepbackConfig()), expectedDefault);

  // Made by the constructor alone: the step lists are absent, not empty.
  json made = StepbackConfig();
  // A null member still counts. A writer that left out the three absent lists would give 7 here.
  EXPECT_EQ(made.size(), 10u);
  EXPECT_TRUE(made["banner_cpm_thresholds"].is_null());
  EXPECT_TRUE(made["rewarded_cpm_thresholds"].is_null());
  EXPECT_EQ(made["ad_timeout"], 30);

  // Read back, a configuration is the same one.
  StepbackConfig config = OrvGameConfig::GetDefaultStepbackConfig();
  // Values other than the defaults, so that a member the reader skipped would show up as a
  // difference.
  config.ExcludeNetworks = {"a", "b"};
  // Going through the optional needs a list to be there; the default configuration has one, a bare
  // StepbackConfig does not.
  config.BannerCPMThresholds->push_back({2.5, 1});
  config.IsUserLat = true;
  EXPECT_EQ(json(config).get<StepbackConfig>(), config);
  // An absent list and an empty one compare unequal, so this also proves that null reads back as
  // absent.
  EXPECT_EQ(json(StepbackConfig()).get<StepbackConfig>(), StepbackConfig());
}

TEST(StepbackFillEventJson, MembersByTheirJsonNames) {
  // Each member gets a value other than its default, and the extra "unknown" member must not make
  // the reading throw.
  const auto fill = json::parse(R"({"ad_type":"banner","stepback":3,"fill_index":2,"previous_fill_index":1,
      "is_lat":true,"network":"net","line":"line-7","current_floor":"1.5","previous_floor":"2.0",
      "duration":1200,"unknown":"ignored"})")
                        .get<StepbackFillEvent>();
  // The values follow the order of declaration in the struct. Swapping two members of the same
  // type there, such as FillIndex and PreviousFillIndex, would still compile but put 2 and 1 in
  // the wrong places.
  EXPECT_EQ(fill, (StepbackFillEvent{"banner", 3, 2, 1, true, "net", "line-7", "1.5", "2.0", 1200}));

  struct Case {
    const char* name;
    const char* text;
    std::string lineItemName;
    int64_t duration;
  };
  // Each text is read into a fresh record, so "" and 0 mean that the reader left the member alone.
  const Case cases[] = {
      {"duration under the ad-load name", R"({"total_duration":900})", "", 0},
      {"the property's own name is no member", R"({"LineItemName":"x"})", "", 0},
      {"missing members keep their defaults", R"({"line":"y"})", "y", 0},
      {"null members keep their defaults", R"({"line":null,"duration":null})", "", 0},
  };
  for (const auto& c : cases) {
    auto read = json::parse(c.text).get<StepbackFillEvent>();
    EXPECT_EQ(read.LineItemName, c.lineItemName) << c.name;
    EXPECT_EQ(read.Duration, c.duration) << c.name;
  }
  // A member of the wrong type throws the library's own exception, unlike a null or missing one,
  // which keeps the default.
  EXPECT_THROW(json::parse(R"({"stepback":"three"})").get<StepbackFillEvent>(), json::exception);
  // An array fails the object check before any member is read. Only std::exception is expected, so
  // the exact type is left open.
  EXPECT_THROW(json::parse("[1]").get<StepbackFillEvent>(), std::exception);

  // The ad-load record names its duration total_duration.
  EXPECT_EQ(json::parse(R"({"total_duration":900,"duration":5})").get<StepbackAdLoad>().Duration, 900);
  // The writer is checked apart from the reader: if both used the wrong name, a round trip would
  // still succeed.
  EXPECT_TRUE(json(StepbackAdLoad()).contains("total_duration"));
  EXPECT_FALSE(json(StepbackAdLoad()).contains("duration"));
}

TEST(LegacyRecordsJson, NamesOfTheOldHttpBodies) {
  using namespace Orv::Data;
  Requests::GameConfig::GetGameConfigRequest request;
  request.UserAdvertisingId = "ad";
  request.VUPId = "vup";
  request.Locale = "de_DE";
  json written = request;
  EXPECT_EQ(written["idfa"], "ad");
  EXPECT_EQ(written["vup_id"], "vup");
  EXPECT_EQ(written["locale"], "de_DE");
  // Only three members were set, yet all nine are written.
  EXPECT_EQ(written.size(), 9u);

  // The records are filled by position, so the expected texts also pin the order of their members:
  // in the first one "2" must land under version and 7 under config_id.
  const json cases[] = {
      json(Requests::Stepback::GetStepbackRequest{"ad", "bundle", "android", "1.0", "6.0.0", "dev", "2", 7}),
      json(Requests::GameConfig::ConfigRequest{"ad", "bundle", "android", "42", "1.0", "6.0.0", "dev", "game", "u"}),
      json(Requests::GA::GARequest{"idfv", "bundle", "fot", "ad", "android"}),
      json(Responses::GameConfig::GetGameConfigResponse{true, 3, false, 1}),
      json(Responses::Identity::GetLocationResponse{"EU", "BY", "Munich", "DE"}),
  };
  // The library keeps object members sorted by name, so these texts are alphabetical, whatever
  // order the writers use. Entry i belongs to cases[i].
  const char* expected[] = {
      R"({"app_version":"1.0","bundle_id":"bundle","config_id":7,"device_id":"dev","idfa":"ad","os":"android","sdk_version":"6.0.0","version":"2"})",
      R"({"advertising_id":"ad","app_bundle_id":"bundle","app_bundle_version":"1.0","build_number":"42","device_id":"dev","game_id":"game","os":"android","sdk_version":"6.0.0","user_id":"u"})",
      R"({"a":"ad","bundle_id":"bundle","fot":"fot","idfv":"idfv","os":"android"})",
      R"({"force_log_level":true,"log_level":3,"request_method":1,"use_cross_promotion":false})",
      R"({"city":"Munich","continent":"EU","country":"DE","region":"BY"})",
  };
  // The loop runs over the length of cases; a new case needs its text in expected too, or the
  // index runs past that array.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].dump(), expected[i]);

  auto config = json::parse(R"({"data":{"k":"v"}})").get<Responses::GameConfig::ConfigResponse>();
  EXPECT_EQ(config.Data.at("k"), "v");
  EXPECT_EQ(json::parse(R"({"t":"123"})").get<Responses::GA::GAResponse>().Timestamp, "123");
  EXPECT_TRUE(json::parse(R"({"ok":true})").get<Responses::Analytics::PushBatchResponse>().Ok);

  HTTP::RequestError error{{404, "missing"}, Error::SDKError::RequestError};
  // The error kind is written as its number, so renumbering SDKError would change this text.
  EXPECT_EQ(json(error).dump(), R"({"Error":{"Message":"missing","StatusCode":404},"SDKError":6})");
  EXPECT_EQ(HTTP::HttpPaths::GetURL(HTTP::RequestType{}, true, false), "");
  EXPECT_EQ(static_cast<int>(HTTP::HttpMethod::Post), 1);
}

}  // namespace
