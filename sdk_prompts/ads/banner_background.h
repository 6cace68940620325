#pragma once
// A backdrop behind the banner: shown when a banner shows, hidden when it hides or fails, and
// resized whenever a banner loads.

#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "sdk/core/auto_singleton_component.h"

namespace Orv::UI {

// What the height depends on.
struct BannerScreen {
  float width = 0;   // pixels
  float height = 0;  // pixels
  float dpi = 0;
  float safeAreaBottom = 0;  // pixels
  bool mobile = true;        // Android or iOS
};

class BannerBackground : public Components::AutoSingletonComponent<BannerBackground> {
 public:
  // Above the game's canvases.
  static constexpr int kSortingOrder = 900;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void OnBannerAdLoaded();
  void Show();
  void Hide();
  void SetColor(Engine::Color color);
  float GetBannerHeight() const { return _calculatedBannerHeight; }
  void SetBannerHeight(float height) { _calculatedBannerHeight = height; }

  // The screen of the device (the device bridge's facts; no safe-area offset is known there).
  static BannerScreen CurrentScreen();
  static float CalculateBannerHeight(const BannerScreen& screen);
  static bool IsTablet(const BannerScreen& screen);

  // The backdrop's own canvas, kept across scenes: a bottom strip whose height follows the
  // banner, and the backdrop image on it. The one already built when there is one.
  static BannerBackground* Build();

 private:
  Engine::Handle<Engine::UI::Image> _image;
  Engine::Handle<Engine::UI::RectTransform> _rect;
  float _calculatedBannerHeight = 0;
  int _showingToken = 0, _hidingToken = 0, _loadedToken = 0;
};

}  // namespace Orv::UI
