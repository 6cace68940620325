/*
 * Declares the two popups and the functions that build them. Both take their child objects through
 * SetReferences and keep them as handles. The coin screen also receives controllers through
 * Construct, and its click handlers and its opening and closing hooks share those pointers, one
 * pending routine and a leaving flag.
 */
#pragma once
// The screens around a bonus level: the announcement and the collected coins with their tripling.

#include <vector>

#include "engine/di/di_container.h"
#include "engine/rendering/particle_system.h"
#include "engine/routines/routine.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "framework/popups/popup.h"

namespace Core::Controller::Game {
class LevelController;
class MatchUpController;
class BonusLevelController;
class CurrencyController;
}  // namespace Core::Controller::Game

namespace Core::UI::Screen {

class IScreenAds;

// Needs no controllers, so unlike the coin screen it is not injectable.
class BonusEntryScreen : public Vennik::PopupSystem::Scripts::Popup<BonusEntryScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/BonusEntryScreen";
  void SetReferences(std::vector<Engine::ParticleSystem*> confettiParticles);
  void Awake() override;

 protected:
  void OnOpened() override;

 private:
  // Handles instead of raw pointers, so a particle system that is gone reads as null and is
  // skipped.
  std::vector<Engine::Handle<Engine::ParticleSystem>> _confettiParticles;
};

class BonusScreen : public Vennik::PopupSystem::Scripts::Popup<BonusScreen>, public Engine::Injectable<BonusScreen> {
 public:
  static constexpr const char* TemplatePath = "Screens/BonusScreen";
  static constexpr const char* WinMorePlacement = "Bonus Screen - Win More";

  using ConstructDeps = Engine::Deps<Engine::Optional<IScreenAds>, Controller::Game::CurrencyController,
                                     Controller::Game::LevelController, Controller::Game::BonusLevelController,
                                     Controller::Game::MatchUpController>;
  // Parameters follow the order of ConstructDeps: the optional dependency arrives as a pointer
  // that may be null, the required ones as references.
  void Construct(IScreenAds* adsController, Controller::Game::CurrencyController& currencyController,
                 Controller::Game::LevelController& levelController,
                 Controller::Game::BonusLevelController& bonusLevelController,
                 Controller::Game::MatchUpController& matchUpController);
  void SetReferences(Engine::UI::Text* collectedCoinText, Engine::UI::Button* nextLevelButton,
                     Engine::UI::Button* winMoreButton);

  void Awake() override;

  void OnWinMoreButtonClicked();
  void OnNextLevelButtonClicked();
  void OnNoThanksButtonClicked() {}

 protected:
  void OnOpenBegan() override;
  void OnOpened() override;
  void OnCloseBegan() override;

 private:
  Engine::Handle<Engine::UI::Text> _collectedCoinText;
  Engine::Handle<Engine::UI::Button> _nextLevelButton, _winMoreButton;
  // These pointers are not owned and stay null until Construct has run, hence the checks before
  // use.
  IScreenAds* _adsController = nullptr;
  Controller::Game::CurrencyController* _currencyController = nullptr;
  Controller::Game::LevelController* _levelController = nullptr;
  Controller::Game::BonusLevelController* _bonusLevelController = nullptr;
  Controller::Game::MatchUpController* _matchUpController = nullptr;
  // The delayed reveal of the next button, kept so that closing can stop it.
  Engine::RoutineHandle _nextMatchRoutine;
  // Handed to Leave by the next button. While it is true, win-more taps are ignored and a late
  // video pays without touching the screen.
  bool _leaving = false;
};

Engine::GameObject* BuildBonusEntryScreen(Engine::Transform* parent);
Engine::GameObject* BuildBonusScreen(Engine::Transform* parent);

}  // namespace Core::UI::Screen

// Injected in this module only, where every dependency type is complete.
extern template class Engine::Injectable<Core::UI::Screen::BonusScreen>;
