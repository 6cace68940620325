/*
 * Keeps a strip behind the banner in step with it. Start subscribes to the banner's showing,
 * hiding and loaded events; the first two switch the object on and off, and a load computes the
 * height from the device's screen and resizes the parent strip. Build creates the canvas, strip
 * and backdrop in the nesting that Awake relies on.
 */
#include "sdk_prompts/ads/banner_background.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "platform/ad_mediation/ad_mediation.h"
#include "platform/device/device_bridge.h"
#include "sdk_prompts/ads/ad_base.h"

namespace Orv::UI {

void BannerBackground::Awake() {
  AutoSingletonComponent<BannerBackground>::Awake();
  auto* parent = transform()->parent();
  auto* grandParent = parent ? parent->parent() : nullptr;
  // The grandparent is the canvas, so keeping it across scenes keeps the strip and the backdrop
  // too.
  if (grandParent) Engine::DontDestroyOnLoad(grandParent->gameObject());
  _image = gameObject()->GetComponent<Engine::UI::Image>();
  if (parent) _rect = parent->gameObject()->GetComponent<Engine::UI::RectTransform>();
}

void BannerBackground::Start() {
  // The callbacks hold a handle instead of a bare pointer, so an event that arrives after the
  // component is gone does nothing.
  Engine::Handle<BannerBackground> self(this);
  _showingToken = Ads::BannerAd::OnBannerShowing().Add([self] {
    if (auto* b = self.Get()) b->Show();
  });
  _hidingToken = Ads::BannerAd::OnBannerHiding().Add([self] {
    if (auto* b = self.Get()) b->Hide();
  });
  _loadedToken =
      Platform::AdMediation::Current().Banner.OnAdLoadedEvent.Add([self](const std::string&, const Platform::AdInfo&) {
        if (auto* b = self.Get()) b->OnBannerAdLoaded();
      });
  // Hiding comes after subscribing, and only OnDestroy unsubscribes, so a showing event still
  // reaches the inactive object and can switch it on.
  Hide();
  _calculatedBannerHeight = CalculateBannerHeight(CurrentScreen());
}

void BannerBackground::OnDestroy() {
  Ads::BannerAd::OnBannerShowing().Remove(_showingToken);
  Ads::BannerAd::OnBannerHiding().Remove(_hidingToken);
  // At shutdown the runtime or its mediation service may already be gone, and with it the event to
  // leave.
  auto* runtime = Engine::Runtime::TryCurrent();
  if (auto* sdk = runtime ? runtime->TryService<Platform::AdMediation>() : nullptr)
    sdk->Banner.OnAdLoadedEvent.Remove(_loadedToken);
}

void BannerBackground::OnBannerAdLoaded() {
  const float h = CalculateBannerHeight(CurrentScreen());
  _calculatedBannerHeight = h;
  if (auto* rect = _rect.Get()) {
    rect->SetSizeDelta({0.0f, h});
    // The strip is anchored to the bottom edge with its pivot in the middle, so half the height
    // puts its lower edge on the screen's: 32 high sits at 16.
    rect->SetAnchoredPosition({0.0f, h * 0.5f});
  }
}

void BannerBackground::Show() {
  Engine::Debug::Log("show");
  gameObject()->SetActive(true);
}

void BannerBackground::Hide() { gameObject()->SetActive(false); }

void BannerBackground::SetColor(Engine::Color color) {
  if (auto* image = _image.Get()) image->SetColor(color);
}

BannerBackground* BannerBackground::Build() {
  if (auto* built = Registered()) return built;
  Engine::GameObject* canvas = Engine::UI::CreateUIObject("BannerBackgroundCanvas");
  canvas->AddComponent<Engine::UI::Canvas>()->SetSortingOrder(kSortingOrder);
  Engine::GameObject* strip = Engine::UI::CreateUIObject("BannerArea", canvas->transform());
  auto* rect = Engine::UI::RectTransform::Of(strip);
  rect->SetAnchors({0, 0}, {1, 0});
  rect->SetPivot({0.5f, 0.5f});
  // No height until a banner loads; the backdrop is stretched over the strip and follows it.
  rect->SetSizeDelta({0, 0});
  Engine::GameObject* backdrop = Engine::UI::CreateUIObject("BannerBackground", strip->transform());
  auto* backdropRect = Engine::UI::RectTransform::Of(backdrop);
  backdropRect->SetAnchors({0, 0}, {1, 1});
  backdropRect->SetSizeDelta({0, 0});
  backdrop->AddComponent<Engine::UI::Image>()->SetColor({0, 0, 0, 1});
  return backdrop->AddComponent<BannerBackground>();
}

BannerScreen BannerBackground::CurrentScreen() {
  BannerScreen screen;
  try {
    auto facts = Platform::DeviceBridge::Current().Screen();
    screen.width = static_cast<float>(facts.width);
    screen.height = static_cast<float>(facts.height);
    screen.dpi = facts.dpi;
  } catch (...) {
    // Without the device's screen facts the banner keeps the engine's screen size.
  }
  screen.mobile = Engine::Application::isMobilePlatform();
  return screen;
}

bool BannerBackground::IsTablet(const BannerScreen& s) {
  // The dpi test must come before the divisions below. 1600 x 2560 at 320 dpi is 5 x 8 inches, a
  // diagonal of about 9.4, so a tablet.
  if (std::max(s.width, s.height) < 800.0f || !s.mobile || s.dpi <= 0) return false;
  const float w = s.width / s.dpi;
  const float h = s.height / s.dpi;
  return std::sqrt(w * w + h * h) >= 6.5f;
}

float BannerBackground::CalculateBannerHeight(const BannerScreen& s) {
  // Pixels per dp: at 320 dpi the scale is 2, so a tablet's 60 dp become 120 pixels. The safe area
  // is already in pixels and is added unscaled.
  const float scale = s.dpi / 160.0f;
  float base = 0;
  if (IsTablet(s))
    base = 60.0f;
  else
    base = s.height > 400.0f * scale ? 0.0f : 32.0f;
  return base * scale + s.safeAreaBottom;
}

}  // namespace Orv::UI
