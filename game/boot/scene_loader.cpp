/*
 * Runs the startup sequence that ends in loading the main scene. The RunStartup coroutine sets the
 * order: it hands the current settings to the remote config as defaults, starts a fetch,
 * initialises the SDK, then waits for consent and after that for the fetch or a timeout. Callbacks
 * set flags that those waits poll, and they test an Engine::Handle first, so one that arrives
 * after the loader is gone does nothing. ChangeScene then copies fetched values into the shared
 * settings objects if there are any, and loads the scene whether or not the copy worked.
 */
#include "game/boot/scene_loader.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "engine/core/invariant_number.h"
#include "engine/core/runtime.h"
#include "framework/json/json_helper.h"
#include "game/boot/names.h"
#include "platform/cloud_analytics/cloud_analytics_service.h"

namespace Core::Boot {

namespace {

// Being a std::runtime_error, it reaches the same handlers in ChangeScene as the errors the JSON
// library throws.
struct CorruptValue : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

// On text that does not parse, out keeps its old value and the result is false.
bool ParseInvariantInt(const std::string& text, int& out) {
  auto value = Engine::ParseInvariant<int>(Engine::TrimNumberSpace(text));
  if (value) out = *value;
  return value.has_value();
}

bool ParseInvariantFloat(const std::string& text, float& out) {
  auto value = Engine::ParseInvariant<float>(Engine::TrimNumberSpace(text));
  if (value) out = *value;
  return value.has_value();
}

void SceneLoader::OnEnable() {
  // Enabling can happen more than once; the flag keeps a second handler from being added.
  if (_adsHandlerAdded || !_config.sdk.AddAdsRequestedHandler) return;
  _adsHandlerAdded = true;
  Engine::Handle<SceneLoader> self(this);
  _config.sdk.AddAdsRequestedHandler([self] {
    if (self) self->AdsRequested();
  });
}

void SceneLoader::Start() { Engine::StartRoutine(this, RunStartup(Engine::Handle<SceneLoader>(this)), "RunStartup"); }

void SceneLoader::OnDestroy() {
  // The token is zeroed after removal here and in OnUserConsentAccepted, so whichever runs second
  // finds 0 and does not remove the handler twice.
  if (_consentToken && _config.sdk.RemoveConsentHandler) _config.sdk.RemoveConsentHandler(_consentToken);
  _consentToken = 0;
}

void SceneLoader::SetDefaults() {
  if (!_config.remoteConfig) return;
  auto& g = *_config.gameSettings;
  auto& r = *_config.rewardSettings;
  auto& a = *_config.aiSettings;
  // Uses the same keys that ReadHouses looks up, so a key renamed here must be renamed there too.
  nlohmann::json houses = nlohmann::json::array();
  for (auto& h : _config.levelContainer->Houses) {
    if (!h) continue;
    houses.push_back({{"Id", h->Id},
                      {"Levels", h->Levels},
                      {"TotalMatchCount", h->TotalMatchCount},
                      {"TotalWinCount", h->TotalWinCount},
                      {"TotalThrowCount", h->TotalThrowCount}});
  }
  _config.remoteConfig->SetDefaults({
      {"is_cola_theme_enabled", g.IsColaThemeEnabled},
      {"is_safe_mode", g.IsSafeMode},
      {"new_theme_enable", g.NewThemeEnabled},
      {"world_change_interval", g.WorldChangeInterval},
      {"camera_animation_enable", g.CameraAnimationEnabled},
      {"other_gifts_start_house_index", r.OtherGiftsStartHouseIndex},
      {"gift_coin_percentage", r.GiftCoinPercentage},
      {"gift_cup_percentage", r.GiftCupPercentage},
      {"gift_skin_percentage", r.GiftSkinPercentage},
      {"gift_formation_ids", r.GiftFormationIds},
      {"ai_point_decrease_amount_at_lose", a.PointDecreaseAmountAtLose},
      {"ai_point_increase_amount_at_win", a.PointIncreaseAmountAtWin},
      {"min_aim_margin_of_error", a.MinAimMarginOfError},
      {"max_aim_margin_of_error", a.MaxAimMarginOfError},
      {"house_info", houses},
  });
}

void SceneLoader::FetchDataAsync() {
  if (!_config.remoteConfig) {
    // Reporting a failure at once sets _isFetched, so RunStartup passes its second wait without
    // sitting out the timeout.
    FetchComplete(Platform::FetchOutcome{true, Platform::LastFetchStatus::Failure, Platform::FetchFailureReason::Error});
    return;
  }
  Engine::Handle<SceneLoader> self(this);
  _config.remoteConfig->FetchAsync(std::chrono::seconds(0), [self](const Platform::FetchOutcome& outcome) {
    if (self) self->FetchComplete(outcome);
  });
}

void SceneLoader::FetchComplete(const Platform::FetchOutcome& outcome) {
  // A result that comes after ChangeScene has run is dropped: nothing is activated and no flag
  // changes.
  if (_isCompleted) return;
  if (outcome.completed) Engine::Debug::Log("Completed");
  switch (outcome.status) {
    case Platform::LastFetchStatus::Success:
      Engine::Debug::Log("Success");
      _isRemoteFetched = true;
      if (_config.remoteConfig) _config.remoteConfig->Activate();
      break;
    case Platform::LastFetchStatus::Failure:
      if (outcome.reason == Platform::FetchFailureReason::Throttled) Engine::Debug::Log("Throttled");
      else if (outcome.reason == Platform::FetchFailureReason::Error) Engine::Debug::Log("Error");
      break;
    case Platform::LastFetchStatus::Pending:
      Engine::Debug::Log("Pending");
      break;
  }
  // Set for failures as well: it says the waiting is over, while _isRemoteFetched says there are
  // values to read.
  _isFetched = true;
}

void SceneLoader::OnUserConsentAccepted() {
  // The flag stays set, so consent given during Init, before the coroutine reaches its wait, is
  // not lost.
  _canLoad = true;
  if (_consentToken && _config.sdk.RemoveConsentHandler) _config.sdk.RemoveConsentHandler(_consentToken);
  _consentToken = 0;
}

void SceneLoader::AdsRequested() {
  if (_config.sdk.ShowBanner) _config.sdk.ShowBanner([](float) {});
}

void SceneLoader::InitializeRemoteConfig() {
  SetDefaults();
  FetchDataAsync();
}

// Takes a handle because the loader may be destroyed while the coroutine is suspended; after a
// co_yield, self has to be tested again before use.
Engine::Routine SceneLoader::RunStartup(Engine::Handle<SceneLoader> self) {
  Engine::DontDestroyOnLoad(self->gameObject());
  self->SetDefaults();
  self->FetchDataAsync();
  // Added before Init so that consent raised during initialisation is heard.
  if (self->_config.sdk.AddConsentHandler) {
    self->_consentToken = self->_config.sdk.AddConsentHandler([self] {
      if (self) self->OnUserConsentAccepted();
    });
  }
  if (self->_config.sdk.Init) self->_config.sdk.Init();
  // A dead handle ends the wait too, letting the coroutine finish instead of waiting for consent
  // that nobody will receive.
  Engine::WaitUntil consent{[self] { return !self || self->_canLoad; }};
  co_yield consent;
  // The limit is compared with the time since startup, not since the fetch began, so time spent on
  // consent counts. With a limit of 10 s and consent at 12 s, an open fetch would not be waited
  // for at all.
  Engine::WaitWhile fetching{[self] {
    return self && !self->_isFetched && Engine::Time::realtimeSinceStartup() < ConfigReceiveTimeout;
  }};
  co_yield fetching;
  if (self) self->ChangeScene();
}

// Requires a remote config, which ChangeScene checks before calling.
void SceneLoader::CopyTuningValues() {
  auto& rc = *_config.remoteConfig;
  auto& g = *_config.gameSettings;
  auto& r = *_config.rewardSettings;
  auto& a = *_config.aiSettings;
  auto text = [&](const char* key) { return rc.GetValue(key).StringValue(); };
  // Parses into a local first, so a bad number throws with its key and leaves its field as it was.
  auto toInt = [&](const char* key, int& field) {
    int v = 0;
    if (!ParseInvariantInt(text(key), v)) throw CorruptValue(key);
    field = v;
  };
  auto toFloat = [&](const char* key, float& field) {
    float v = 0;
    if (!ParseInvariantFloat(text(key), v)) throw CorruptValue(key);
    field = v;
  };
  g.IsColaThemeEnabled = rc.GetValue("is_cola_theme_enabled").BooleanValue();
  g.IsSafeMode = rc.GetValue("is_safe_mode").BooleanValue();
  g.NewThemeEnabled = rc.GetValue("new_theme_enable").BooleanValue();
  toInt("world_change_interval", g.WorldChangeInterval);
  g.CameraAnimationEnabled = rc.GetValue("camera_animation_enable").BooleanValue();
  toInt("other_gifts_start_house_index", r.OtherGiftsStartHouseIndex);
  toFloat("gift_coin_percentage", r.GiftCoinPercentage);
  toFloat("gift_cup_percentage", r.GiftCupPercentage);
  toFloat("gift_skin_percentage", r.GiftSkinPercentage);
  r.GiftFormationIds = Vennik::Utilities::JsonHelper::GetJsonArray<int>(text("gift_formation_ids"));
  toInt("ai_point_decrease_amount_at_lose", a.PointDecreaseAmountAtLose);
  toInt("ai_point_increase_amount_at_win", a.PointIncreaseAmountAtWin);
  toFloat("min_aim_margin_of_error", a.MinAimMarginOfError);
  toFloat("max_aim_margin_of_error", a.MaxAimMarginOfError);
}

// Builds a new list and returns it only when complete. Broken JSON, a missing key or a wrong type
// throws, because parse, at and get report errors as exceptions.
std::vector<std::shared_ptr<Data::HouseData>> SceneLoader::ReadHouses() const {
  auto doc = nlohmann::json::parse(_config.remoteConfig->GetValue("house_info").StringValue());
  if (!doc.is_array()) throw CorruptValue("house_info is not an array");
  // An empty list, or a house without levels, would leave the level flow nothing to load.
  if (doc.empty()) throw CorruptValue("house_info is empty");
  std::vector<std::shared_ptr<Data::HouseData>> houses;
  for (auto& item : doc) {
    auto house = std::make_shared<Data::HouseData>();
    house->Id = item.at("Id").get<int>();
    house->TotalWinCount = item.at("TotalWinCount").get<int>();
    house->TotalMatchCount = item.at("TotalMatchCount").get<int>();
    house->TotalThrowCount = item.at("TotalThrowCount").get<int>();
    house->Levels = item.at("Levels").get<std::vector<int>>();
    if (house->Levels.empty()) throw CorruptValue("a house of house_info has no levels");
    houses.push_back(std::move(house));
  }
  return houses;
}

void SceneLoader::ChangeScene() {
  // Set first, so that FetchComplete ignores a result arriving from here on.
  _isCompleted = true;
  Platform::CloudAnalyticsService& analytics =
      _config.cloudAnalytics ? *_config.cloudAnalytics : Platform::CloudAnalyticsService::Instance();
  if (!_config.shouldFetchRemote || !_isRemoteFetched || !_config.remoteConfig) {
    analytics.LogEvent("remote_config_activated");
  } else {
    try {
      CopyTuningValues();
      std::vector<std::shared_ptr<Data::HouseData>> houses;
      // The inner try only adds a more exact error line; the rethrow goes to the outer handler,
      // skipping the assignment of the houses and the new defaults.
      try {
        houses = ReadHouses();
      } catch (const std::exception&) {
        Engine::Debug::LogError("ERROR - Level Order Data from Remote Config is corrupt");
        throw;
      }
      // Replaced only once the whole list has been read, so corrupt house data leaves the old
      // houses in place.
      _config.levelContainer->Houses = std::move(houses);
      // Run again so that the defaults match the values just taken over.
      SetDefaults();
      analytics.LogEvent("remote_config_activated");
    } catch (const std::exception&) {
      Engine::Debug::LogError("ERROR - remote config data is corrupt");
    }
  }
  // Outside the try block: corrupt data must not stop the game from reaching its main scene.
  Engine::Runtime::Current().Scenes().LoadSceneAsync(SceneNames::Main);
  Engine::Debug::Log("Scene Changed");
}

}  // namespace Core::Boot
