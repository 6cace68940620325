#pragma once
// Shared pieces of the game's screens: how a screen copy gets its services, how its template
// root is made, the guards every delayed step and callback goes through, and the next quick match.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/templates.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_builder.h"
#include "framework/popups/popup.h"
#include "framework/popups/settings.h"

namespace Engine {
class DiContainer;
class Runtime;
}  // namespace Engine

namespace Core::Controller::Game {
class LevelController;
class MatchUpController;
}  // namespace Core::Controller::Game

namespace Core::UI::Screen {

class IScreenAds;

// Which container fills a screen copy's Construct: the one set here (tests), else the container
// of the scene the copy is made in.
class ScreenContainer {
 public:
  explicit ScreenContainer(Engine::Runtime&) {}
  void Use(Engine::DiContainer* container) { _container = container; }
  Engine::DiContainer* For(Engine::Transform* parent) const;

 private:
  Engine::DiContainer* _container = nullptr;
};

// Injects every injectable component of a freshly built screen tree.
void InjectScreen(Engine::GameObject* root, Engine::Transform* parent);

// The root of a screen template: a UI object stretched over its container with a canvas group and
// the screen. It takes the pointer over its whole area, so a screen covered by it cannot be
// pressed through it: only the top screen's controls answer.
template <class T>
T* MakeScreenRoot(Engine::Transform* parent, const std::string& name,
                  Vennik::PopupSystem::Scripts::Settings settings = {}) {
  Engine::GameObject* root =
      Engine::UI::Build::Child(name, parent ? parent->gameObject() : nullptr, Engine::UI::Build::Preset::Stretch);
  root->AddComponent<Engine::UI::CanvasGroup>();
  Engine::UI::Build::PointerCatcher(root);
  T* screen = root->AddComponent<T>();
  screen->SetBaseSettings(std::move(settings));
  return screen;
}

// Closes `popup` once and runs `next` after it has left the stack. `leaving` is set only when the
// close was taken: a screen that is not on top is refused and can still be left later. `taken`
// runs as soon as the close was taken, before `next`. False when nothing happened.
template <class T>
bool Leave(T* popup, bool& leaving, std::function<void()> next, const std::function<void()>& taken = {}) {
  if (leaving || popup->IsClosing()) return false;
  leaving = true;
  popup->Close(false);
  if (!popup->IsClosing()) {
    leaving = false;
    return false;
  }
  if (taken) taken();
  popup->CloseListener(std::move(next));
  return true;
}

// A named button under `parent` that calls `handler` on the screen while the screen exists.
template <class T>
Engine::UI::Button* ScreenButton(T* screen, Engine::GameObject* parent, const std::string& name,
                                 const std::string& label, Engine::Vector2 position, void (T::*handler)()) {
  auto parts = Engine::UI::Build::MakeButton(name, parent, position, {420, 140}, {0.95f, 0.75f, 0.2f, 1});
  if (parts.label) parts.label->SetText(label);
  Engine::Handle<T> self(screen);
  parts.button->onClick.AddListener([self, handler] {
    if (T* s = self.Get()) (s->*handler)();
  });
  return parts.button;
}

// An opaque panel under a menu's controls (made before them, so drawn under them): through the
// backdrop alone the screen underneath shows between the controls. Not a pointer target.
Engine::GameObject* ScreenPanel(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position,
                                Engine::Vector2 size);

// A named text under `parent`.
Engine::UI::Text* ScreenText(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position,
                             const std::string& text = "");

// True while the popup exists and its close has not begun: what delayed steps, tween ends and
// video callbacks check before acting.
bool IsLive(const Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase>& popup);

// Expires with the services that filled the screen: a video answering after they are gone (the
// game scene ended) pays nothing into them.
std::weak_ptr<const void> ServicesLifetime(const Engine::Component* screen);

// Wraps an action so that it runs only while the popup is live.
template <class T>
std::function<void()> WhileLive(T* popup, std::function<void(T&)> action) {
  Engine::Handle<Vennik::PopupSystem::Scripts::PopupBase> base(popup);
  Engine::Handle<T> self(popup);
  return [base, self, action] {
    if (IsLive(base))
      if (T* s = self.Get()) action(*s);
  };
}

// Registers the search-end continuation that loads and starts the quick-match level, then starts
// the search.
void StartNextQuickMatch(Controller::Game::MatchUpController& matchUp, Controller::Game::LevelController& level);

// Asks for the paced interstitial (no ads bound: nothing).
void ShowInterstitialWhenDue(IScreenAds* ads);

// Shows or hides an object (null: nothing).
void SetShown(Engine::Component* component, bool shown);

}  // namespace Core::UI::Screen
