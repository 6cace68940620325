/*
 * Gives freshly built screens their services and holds the small helpers the screens share. A
 * container is looked up from the place a screen is built in, used to inject the whole tree, and
 * looked up again later to tie a callback to the life of those services. The remaining helpers
 * wrap UI building, popup liveness, the next match and interstitials.
 */
#include "meta/screens/screen_kit.h"

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene.h"
#include "engine/di/di_container.h"
#include "engine/di/scene_context.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/game_mode.h"
#include "game/flow/level_controller.h"
#include "game/flow/match_up_controller.h"
#include "meta/screens/screen_ads.h"

namespace Core::UI::Screen {

Engine::DiContainer* ScreenContainer::For(Engine::Transform* parent) const {
  // The explicitly set container wins even when the parent has no scene; otherwise a missing
  // parent, scene or context each ends in null.
  if (_container) return _container;
  if (!parent || !parent->gameObject()->scene()) return nullptr;
  Engine::SceneContext* context = Engine::SceneContext::Find(*parent->gameObject()->scene());
  return context ? context->Container() : nullptr;
}

void InjectScreen(Engine::GameObject* root, Engine::Transform* parent) {
  Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
  Engine::DiContainer* container = runtime ? runtime->Service<ScreenContainer>().For(parent) : nullptr;
  if (!container) {
    // The screen is still built and shown; only its injection is skipped.
    Engine::Debug::LogError("Screens: no container for " + root->name() + "; its services stay empty.");
    return;
  }
  container->InjectGameObject(root);
}

Engine::GameObject* ScreenPanel(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position,
                                Engine::Vector2 size) {
  Engine::GameObject* panel = Engine::UI::Build::Child(name, parent, position, size);
  auto* image = panel->AddComponent<Engine::UI::Image>();
  image->SetColor({0.1f, 0.14f, 0.24f, 1.0f});
  image->SetRaycastTarget(false);
  return panel;
}

Engine::UI::Text* ScreenText(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position,
                             const std::string& text) {
  Engine::GameObject* object = Engine::UI::Build::Child(name, parent, position, {900, 120});
  // Light text: the screens stand on dark backdrops or the room's colour.
  Engine::UI::Build::TextStyle style;
  style.color = {0.96f, 0.96f, 0.96f, 1.0f};
  return Engine::UI::Build::Label(object, style, text);
}

std::weak_ptr<const void> ServicesLifetime(const Engine::Component* screen) {
  Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
  if (!runtime || !screen) return {};
  Engine::DiContainer* container = runtime->Service<ScreenContainer>().For(screen->transform());
  if (!container) return {};
  // The caller gets a weak pointer, so a waiting video does not keep the container alive. A
  // container not held by a shared_ptr yields one that has already expired.
  return container->weak_from_this();
}

bool IsLive(const Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase>& popup) {
  auto* p = popup.Get();
  return p && !p->IsClosing();
}

void StartNextQuickMatch(Controller::Game::MatchUpController& matchUp, Controller::Game::LevelController& level) {
  Controller::Game::LevelController* levelPtr = &level;
  // Registered before the search starts so its end cannot be missed. The lambda keeps a plain
  // pointer, so the level controller must outlive the search.
  matchUp.MatchUpSearchEndListener([levelPtr] {
    levelPtr->LoadQuickMatchLevel();
    levelPtr->StartLevel();
  });
  matchUp.StartMatchUp(Data::GameMode::QuickMatch);
}

void ShowInterstitialWhenDue(IScreenAds* ads) {
  if (ads && ads->ShouldShowInterstitialAd()) ads->ShowInterstitialAd();
}

void SetShown(Engine::Component* component, bool shown) {
  if (component) component->gameObject()->SetActive(shown);
}

}  // namespace Core::UI::Screen
