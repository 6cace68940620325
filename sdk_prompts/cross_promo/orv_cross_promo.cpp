/*
 * Picks one promoted game from a list of promotions, keeps its video on disk between runs and
 * plays it in a panel. OrvCrossPromo restores the cached choice in Awake, replaces it when a
 * response arrives, and raises OnCrossPromotionReady once the video is stored. Its state is the
 * chosen game, the video flag and the cache time, mirrored by two preference keys and a file whose
 * path is derived from the game. CrossPromotionPanel reads the game and path from that component,
 * prepares the player in a routine and handles the click that opens the store.
 */
#include "sdk_prompts/cross_promo/orv_cross_promo.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "sdk/core/constants.h"
#include "sdk/core/device_utils.h"
#include "sdk/core/invariant_text.h"
#include "sdk/core/log.h"
#include "sdk/core/prefs_storage.h"
#include "sdk_prompts/ads/ads_analytics.h"

namespace Orv::Core {

using Components::Log;
using Data::Responses::CrossPromotion::VideoFilePath;
using Internal::Storage::PrefsStorage;
using Internal::Utils::Constants;
using Internal::Utils::InvariantText;

// One instance serves the whole process and is made on the first call. It is returned by
// reference, so a caller can change what the next download is started with.
VideoDownloadSettings& OrvCrossPromo::DownloadSettings() {
  static VideoDownloadSettings settings;
  return settings;
}

void OrvCrossPromo::Awake() {
  AutoSingletonComponent<OrvCrossPromo>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
  // Must be set before LoadCached, because VideoPath builds on it.
  _basePath = (std::filesystem::path(Engine::Application::persistentDataPath()) / kFolderName).string();
  if (!Components::ReportFailure("Awake", [&] {
        std::filesystem::create_directories(_basePath);
        LoadCached();
      })) {
    // LoadCached may have set the game before a later step threw, so a failed load is cleared here
    // and leaves no half-restored state.
    _promoGame.reset();
    _videoInCache = false;
  }
}

void OrvCrossPromo::LoadCached() {
  auto& storage = PrefsStorage::Instance();
  if (!storage.HasKey(Constants::CrossPromotionData)) return;
  auto& log = Log::Instance();
  _promoGame = Promotion::FromJson(storage.GetString(Constants::CrossPromotionData, ""));
  const std::string stored = storage.GetString(Constants::CrossPromotionCacheTime, "");
  auto cacheTime = InvariantText::ParseLong(stored);
  // The record is written before its download and the time only after it, so the two keys are not
  // written together. A time that cannot be parsed makes Awake drop the promotion.
  if (!cacheTime) throw std::invalid_argument("The cross promo cache time is no number: " + stored);
  _lastCacheTime = *cacheTime;
  auto path = VideoPath();
  std::error_code ec;
  // The error_code overload keeps a file system error from throwing; the video then simply counts
  // as not cached.
  _videoInCache = path && std::filesystem::is_regular_file(*path, ec);
  log.Debug("Found cached cross promo video: " + _promoGame->GameId + " at " + InvariantText::Format(_lastCacheTime),
            "Awake");
  if (Ads::AdsClock::UtcNowMs() - _lastCacheTime <= kCacheLifetimeMs) {
    log.Debug("No requests will be made: cached Cross Promo video is ready to be played.", "Awake");
    return;
  }
  log.Debug("Cache expired for cross promo, will be requesting a new one if necessary", "Awake");
  // Has to run before the reset below, since the path of the file to delete comes from _promoGame.
  DeleteLocalData();
  _videoInCache = false;
  _promoGame.reset();
}

std::optional<std::filesystem::path> OrvCrossPromo::VideoPath() const {
  if (!_promoGame) return std::nullopt;
  return VideoFilePath(_basePath, *_promoGame);
}

// LoadCached raises no event for a video it finds, so Init announces that one. Videos downloaded
// later are announced by OnVideoStored.
void OrvCrossPromo::Init(const std::string&) {
  Log::Instance().Debug("Initializing Cross Promotion..", "Init");
  if (_videoInCache && OnCrossPromotionReady.HasSubscribers()) OnCrossPromotionReady.Invoke();
}

// Keeps the promotions whose app is not installed and takes the first, so the order of the list
// decides: with A installed, the list A, B, C gives B. With nothing left, the cached promotion is
// removed as well.
void OrvCrossPromo::OnGetCrossPromotionResponse(const std::vector<Promotion>& data) {
  auto& log = Log::Instance();
  log.Info("Got " + std::to_string(data.size()) + " Cross Promotion ads:", "OnGetCrossPromotionResponse");
  std::vector<Promotion> left;
  for (const auto& promo : data) {
    if (Internal::Utils::DeviceUtils::IsVUPAppInstalled(promo.AndroidBundleId)) {
      log.Debug("Skipping installed app " + promo.GameName + " (" + promo.GameId + ")", "OnGetCrossPromotionResponse");
      continue;
    }
    left.push_back(promo);
  }
  if (left.empty()) {
    log.Warn("Tried to show cross promo, but either there are no adverts or this device has all of them installed.",
             "OnGetCrossPromotionResponse");
    DeleteLocalData();
    _promoGame.reset();
    _videoInCache = false;
    return;
  }
  const Promotion& choice = left.front();
  log.Debug("Setting current cross promo game to " + choice.GameName + " (" + choice.GameId,
            "OnGetCrossPromotionResponse");
  // The comparison covers every field, so a changed button text or address is enough to fetch the
  // video again even when the game id is the same.
  if (_promoGame && *_promoGame == choice && _videoInCache) return;  // already cached
  // Deletes the old file while _promoGame still names it; after the assignment VideoPath would
  // point to the new one.
  if (_promoGame) DeleteLocalData();
  _promoGame = choice;
  _videoInCache = false;
  auto path = VideoPath();
  if (!path) {
    log.Warn("The cross promo game id cannot name a file", "OnGetCrossPromotionResponse");
    OnError();
    return;
  }
  PrefsStorage::Instance().SetString(Constants::CrossPromotionData, choice.ToJson());
  if (!_download) _download = std::make_unique<VideoDownload>();
  // The download finishes later, when this component may be gone. The callback therefore holds a
  // handle and does nothing if it no longer resolves.
  Engine::Handle<OrvCrossPromo> self(this);
  _download->Start(choice.Url, *path, DownloadSettings(), [self](bool ok, const std::string& error) {
    auto* promo = self.Get();
    if (!promo) return;
    if (!ok) {
      Log::Instance().Warn("Cross promo video download failed: " + error, "OnGetCrossPromotionResponse");
      promo->OnError();
      return;
    }
    Log::Instance().Info("Download success!", "OnVideoDownloadComplete");
    promo->OnVideoStored();
  });
}

void OrvCrossPromo::OnGetCrossPromotionError(const std::string&) {
  Log::Instance().Debug("Cross Promotion returned error!", "OnGetCrossPromotionError");
  DeleteLocalData();
}

// Stores a video that is already in memory, whereas the download started above is given the target
// path. Both ways end in OnVideoStored or OnError. Empty data, or no game to name the file, counts
// as a failure.
void OrvCrossPromo::OnVideoDownloadComplete(const std::vector<uint8_t>& bytes) {
  auto path = VideoPath();
  if (bytes.empty() || !_promoGame || !path) {
    OnError();
    return;
  }
  Log::Instance().Info("Download success!", "OnVideoDownloadComplete");
  if (!Components::ReportFailure("OnVideoDownloadComplete", [&] {
        // Written beside the target and moved into place, so a cut-off write never looks cached.
        const std::filesystem::path part = path->string() + ".part";
        {
          std::ofstream out(part, std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
          // Closing flushes the buffer, so a write error such as a full disk may show only now.
          // The stream is therefore checked after close and before the rename.
          out.close();
          if (!out) throw std::runtime_error("cannot write " + part.string());
        }
        std::filesystem::rename(part, *path);
      })) {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing, so OnError still runs.
    std::filesystem::remove(path->string() + ".part", ec);
    OnError();
    return;
  }
  OnVideoStored();
}

// Flag and time are set before the event, so a subscriber that shows the panel at once finds the
// state complete. The cache lifetime counts from this moment, not from the arrival of the
// response.
void OrvCrossPromo::OnVideoStored() {
  _videoInCache = true;
  _lastCacheTime = Ads::AdsClock::UtcNowMs();
  PrefsStorage::Instance().SetString(Constants::CrossPromotionCacheTime, InvariantText::Format(_lastCacheTime));
  if (OnCrossPromotionReady.HasSubscribers()) OnCrossPromotionReady.Invoke();
}

// Returns to the state of having no promotion. The files and keys go first, because
// DeleteLocalData needs _promoGame to find the video.
void OrvCrossPromo::OnError() {
  Log::Instance().Warn("Error downloading cross promo video", "OnError");
  DeleteLocalData();
  _promoGame.reset();
  _videoInCache = false;
  _lastCacheTime = 0;
}

// Removes the video and both keys but leaves the fields in memory to the caller. The file removal
// is wrapped on its own, so that a failure there does not keep the keys from being deleted. A file
// that does not exist is no error for remove.
void OrvCrossPromo::DeleteLocalData() {
  Components::ReportFailure("DeleteLocalData", [&] {
    if (auto path = VideoPath()) std::filesystem::remove(*path);
  });
  auto& storage = PrefsStorage::Instance();
  storage.Delete(Constants::CrossPromotionData);
  storage.Delete(Constants::CrossPromotionCacheTime);
}

}  // namespace Orv::Core

namespace Orv::UI::CrossPromotion {

using Components::Log;
using Core::OrvCrossPromo;
using Data::Responses::CrossPromotion::IsAndroidPackageName;
using Internal::Storage::PrefsStorage;
using Internal::Utils::Constants;

void CrossPromotionPanel::Awake() {
  AutoSingletonComponent<CrossPromotionPanel>::Awake();
  Engine::DontDestroyOnLoad(gameObject());
  // A view that is already assigned is kept, and one is built only when there is none.
  if (!CrossPromoGO.Get()) BuildView();
  auto* player = Player.Get();
  if (!player) return;
  Engine::Handle<CrossPromotionPanel> self(this);
  // The impression is logged when playback really starts, not when Show is called, so a video that
  // fails to prepare is not counted.
  _startedToken = player->started.Add([self] {
    Log::Instance().Debug("VideoPlayer: started", "Awake");
    auto* panel = self.Get();
    auto* promo = OrvCrossPromo::Registered();
    if (!panel || !promo || !promo->Game()) return;
    Components::ReportFailure("Awake", [&] {
      const auto& game = *promo->Game();
      if (auto* analytics = Ads::AdsAnalytics::Get())
        analytics->LogCrossPromoImpression(game.GameId, game.GameName, game.Creative);
    });
  });
  _errorToken = player->errorReceived.Add([self](const std::string& message) {
    Log::Instance().Debug("VideoPlayer: error: " + message, "Awake");
    if (auto* panel = self.Get()) panel->Hide();
  });
  _endToken = player->loopPointReached.Add([] { Log::Instance().Debug("VideoPlayer: finished", "Awake"); });
}

// Builds the view under this object and leaves it hidden until PlayRoutine activates it.
void CrossPromotionPanel::BuildView() {
  Engine::GameObject* canvasObject = Engine::UI::CreateUIObject("CrossPromoCanvas", transform());
  canvasObject->AddComponent<Engine::UI::Canvas>()->SetSortingOrder(950);
  Engine::GameObject* panel = Engine::UI::CreateUIObject("CrossPromo", canvasObject->transform());
  CrossPromoGO = panel;
  Image = Engine::UI::CreateUIObject("Video", panel->transform())->AddComponent<Engine::UI::Image>();
  HeadlineText = Engine::UI::CreateUIObject("Headline", panel->transform())->AddComponent<Engine::UI::Text>();
  Engine::GameObject* button = Engine::UI::CreateUIObject("PlayButton", panel->transform());
  auto* buttonImage = button->AddComponent<Engine::UI::Image>();
  auto* play = button->AddComponent<Engine::UI::Button>();
  play->SetTargetGraphic(buttonImage);
  ButtonText = Engine::UI::CreateUIObject("Text", button->transform())->AddComponent<Engine::UI::Text>();
  // Keeps the label, which lies over the button, from taking the clicks meant for it.
  ButtonText.Get()->SetRaycastTarget(false);
  Engine::Handle<CrossPromotionPanel> self(this);
  play->onClick.AddListener([self] {
    if (auto* p = self.Get()) p->OnPlayClick();
  });
  // The player sits on the component's own object, not on the panel below it, so switching
  // CrossPromoGO off does not deactivate the player's object.
  Player = gameObject()->AddComponent<Platform::VideoPlayer>();
  panel->SetActive(false);
}

void CrossPromotionPanel::Show() {
  if (!PrefsStorage::Instance().HasKey(Constants::CrossPromotionData)) return;
  Log::Instance().Info("Showing Cross Promotion panel...", "Show");
  // Ends a PlayRoutine left from an earlier call, so that two of them do not drive the same
  // player.
  Engine::StopAllRoutines(this);
  if (!Components::ReportFailure("Show", [&] {
        auto* promo = OrvCrossPromo::Instance();
        auto path = promo ? promo->VideoPath() : std::nullopt;
        // VideoPath gives nothing without a chosen game, so passing this check also covers the
        // uses of Game() below. The exception leads to Hide.
        if (!path) throw std::runtime_error("no cross promotion video to play");
        auto* player = Player.Get();
        if (!player) throw std::runtime_error("the panel has no video player");
        player->SetUrl("file://" + path->string());
        if (auto* headline = HeadlineText.Get()) headline->SetText(promo->Game()->Text);
        if (auto* label = ButtonText.Get()) label->SetText(promo->Game()->ButtonText);
        Engine::StartRoutine(this, PlayRoutine(Engine::Handle<CrossPromotionPanel>(this)), "PlayRoutine");
      })) {
    Hide();
  }
}

// Takes a handle instead of using this, because the panel or its player can be destroyed while the
// routine is suspended.
Engine::Routine CrossPromotionPanel::PlayRoutine(Engine::Handle<CrossPromotionPanel> self) {
  auto* panel = self.Get();
  if (!panel) co_return;
  if (auto* go = panel->CrossPromoGO.Get()) go->SetActive(true);
  Engine::Handle<Platform::VideoPlayer> player = panel->Player;
  if (!player.Get()) co_return;
  player->Prepare();
  // A destroyed player also ends the wait; otherwise the routine would wait for a preparation that
  // can no longer happen.
  Engine::WaitUntil prepared{[player] { return !player.Get() || player->isPrepared(); }};
  co_yield prepared;
  // Pointers fetched before the yield may be stale, so the panel is resolved again and the player
  // checked once more.
  panel = self.Get();
  if (!panel || !player.Get()) co_return;
  if (auto* image = panel->Image.Get()) image->SetSprite(player->texture());
  player->Play();
}

// Stopping the routines matters as much as hiding: a PlayRoutine still waiting for the player
// would otherwise start playback behind a closed panel.
void CrossPromotionPanel::Hide() {
  if (auto* go = CrossPromoGO.Get()) go->SetActive(false);
  Engine::StopAllRoutines(this);
  if (auto* player = Player.Get()) player->Stop();
}

// The click is logged before the package name is checked, so it is counted even when no store page
// opens. Exceptions thrown inside go to ReportFailure.
void CrossPromotionPanel::OnPlayClick() {
  Components::ReportFailure("OnPlayClick", [&] {
    auto* promo = OrvCrossPromo::Registered();
    if (!promo || !promo->Game()) throw std::runtime_error("no cross promotion to open");
    const auto& game = *promo->Game();
    if (auto* analytics = Ads::AdsAnalytics::Get())
      analytics->LogCrossPromoClick(game.GameId, game.GameName, game.Creative);
    // The store link is built here from a checked package name, never taken from the backend.
    if (!IsAndroidPackageName(game.AndroidBundleId))
      throw std::invalid_argument("the promoted game's store id is no package name: " + game.AndroidBundleId);
    Engine::Application::OpenURL("market://details?id=" + game.AndroidBundleId);
  });
}

}  // namespace Orv::UI::CrossPromotion
