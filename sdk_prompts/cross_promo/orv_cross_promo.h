#pragma once
// Cross-promotion: a short video of another of the maker's games with a headline and a button to
// its store page. OrvCrossPromo owns the current promotion (its record stored as JSON, its video
// cached in the folder "OrvCrossVideos" of the persistent data for 60 days); CrossPromotionPanel
// plays the cached video and reports its impression and clicks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/routines/routine.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "platform/video_player/video_player.h"
#include "sdk/core/auto_singleton_component.h"
#include "sdk/core/event.h"
#include "sdk_prompts/cross_promo/cross_promotion_data.h"
#include "sdk_prompts/cross_promo/video_download.h"

namespace Orv::Core {

class OrvCrossPromo : public Components::AutoSingletonComponent<OrvCrossPromo> {
 public:
  using Promotion = Data::Responses::CrossPromotion::GetCrossPromotionResponse;
  static constexpr const char* kFolderName = "OrvCrossVideos";
  static constexpr int64_t kCacheLifetimeMs = 5'184'000'000;  // 60 days

  // The download's limits (the defaults unless a test or the app sets others).
  static VideoDownloadSettings& DownloadSettings();

  Components::Event<> OnCrossPromotionReady;

  void Awake() override;

  bool IsReady() const { return _videoInCache; }
  const std::optional<Promotion>& Game() const { return _promoGame; }
  const std::string& BasePath() const { return _basePath; }
  int64_t LastCacheTime() const { return _lastCacheTime; }
  // The current promotion's video file; none without a promotion or with an unusable id.
  std::optional<std::filesystem::path> VideoPath() const;

  void Init(const std::string& userAdvertisingId);
  // Chooses the first promotion whose game is not installed, stores it as the current one and
  // downloads its video.
  void OnGetCrossPromotionResponse(const std::vector<Promotion>& data);
  void OnGetCrossPromotionError(const std::string& error);
  void OnVideoDownloadComplete(const std::vector<uint8_t>& videoFileBytes);
  void OnError();
  void DeleteLocalData();
  bool Downloading() const { return _download && _download->Running(); }

 private:
  void LoadCached();
  void OnVideoStored();

  bool _videoInCache = false;
  int64_t _lastCacheTime = 0;
  std::optional<Promotion> _promoGame;
  std::string _basePath;
  std::unique_ptr<VideoDownload> _download;
};

}  // namespace Orv::Core

namespace Orv::UI::CrossPromotion {

class CrossPromotionPanel : public Components::AutoSingletonComponent<CrossPromotionPanel> {
 public:
  Engine::Handle<Platform::VideoPlayer> Player;
  Engine::Handle<Engine::UI::Text> HeadlineText;
  Engine::Handle<Engine::UI::Text> ButtonText;
  Engine::Handle<Engine::UI::Image> Image;
  Engine::Handle<Engine::GameObject> CrossPromoGO;

  // Builds its own view when none was given, subscribes to the player.
  void Awake() override;
  void Show();
  void Hide();
  void OnPlayClick();

 private:
  static Engine::Routine PlayRoutine(Engine::Handle<CrossPromotionPanel> self);
  void BuildView();
  int _startedToken = 0, _errorToken = 0, _endToken = 0;
};

}  // namespace Orv::UI::CrossPromotion
