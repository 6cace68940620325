/*
 * Handles a star press from range check to hiding: sprites are updated first, then the last star
 * opens the store listing and hides the widget at once, while lower ones schedule the hiding. The
 * listing address is assembled separately from its inputs alone, so it can be checked without a
 * widget.
 */
#include "meta/scene_scripts/ui_rate_us.h"

#include <cstdio>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace {

// Percent-encodes everything but the unreserved characters, so the value cannot change the query.
std::string QueryEscape(const std::string& text) {
  std::string out;
  // Unsigned bytes keep values above 127 positive, so a UTF-8 é becomes %C3%A9 and each escape
  // fits the buffer: a percent sign, two digits and the terminator.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

}  // namespace

std::string UIRateUs::ListingUrl(const std::string& address, const std::string& identifier) {
  if (address.empty()) return {};
  std::string url = address;
  const bool hasQuery = url.find('?') != std::string::npos;
  if (!hasQuery)
    url += '?';
  else if (url.back() != '?' && url.back() != '&')
    url += '&';
  return url + "id=" + QueryEscape(identifier);
}

void UIRateUs::OnStarPressed(int index) {
  if (index < 0 || index >= StarCount) {
    Engine::Debug::LogError("UIRateUs: no star " + std::to_string(index));
    return;
  }
  for (size_t i = 0; i < StarImages.size(); ++i)
    if (auto* image = StarImages[i].Get())
      image->SetSprite(static_cast<int>(i) <= index ? FullStarSprite : EmptyStarSprite);

  if (index == StarCount - 1) {
    const std::string url = ListingUrl(StoreListingAddress, Engine::Application::identifier());
    if (url.empty())
      Engine::Debug::LogWarning("UIRateUs: no store listing address is set");
    else
      Engine::Application::OpenURL(url);
    gameObject()->SetActive(false);
    return;
  }
  // Real seconds: neither the game's nor the tweening library's time scale applies.
  Engine::Handle<Engine::GameObject> self(gameObject());
  Engine::Tweens::DelayedCall(HideDelay,
                              [self] {
                                if (auto* go = self.Get()) go->SetActive(false);
                              })
      .SetTimeMode(Engine::TweenTime::Realtime)
      .SetTarget(gameObject());
}
