#pragma once
// Owned and chosen formations (the layouts of the player's own cups, each named by the level whose
// rack it uses), buying them with coins, and the formation screen's buttons with their 3D preview.

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/signal_bus.h"
#include "game/data/binding_ids.h"
#include "game/data/formation_container.h"
#include "game/data/level_container.h"
#include "meta/user/user_data_controller.h"
#include "meta/views/screen_pool_items.h"

namespace Engine {
class DiContainer;
}
namespace Vennik::PopupSystem::Scripts {
class PopupManager;
}

namespace Core::Controller::Game {

class CurrencyController;

// The anchor of the formation preview: its transform is the preview's parent.
class FormationShower : public Engine::Component {};

class FormationController : public Engine::IInitializable {
 public:
  using PopupManager = Vennik::PopupSystem::Scripts::PopupManager;
  using Inject = Engine::Deps<Engine::SignalBus, Data::User::UserDataController, CurrencyController,
                              Engine::WithId<PopupManager, Data::BindingIds::GamePopupManager>, Data::LevelContainer,
                              Data::FormationContainer, Engine::Optional<FormationShower>>;
  FormationController(Engine::SignalBus& signalBus, Data::User::UserDataController& userData,
                      CurrencyController& currencyController, PopupManager& popupManager,
                      Data::LevelContainer& levelContainer, Data::FormationContainer& formationContainer,
                      FormationShower* formationShower);
  // Gives the preview rack's cups their looks (the chosen cup design).
  using PreviewDresser = std::function<void(Engine::GameObject* rack)>;
  void SetPreviewDresser(PreviewDresser dresser) { _previewDresser = std::move(dresser); }
  ~FormationController() override;
  FormationController(const FormationController&) = delete;
  FormationController& operator=(const FormationController&) = delete;

  void Initialize() override {}

  const std::vector<std::shared_ptr<Data::FormationData>>& Formations() const;
  bool IsOwned(int levelId) const;
  // Every catalogue formation is in the owned list.
  bool IsOwnedAll() const;
  bool IsChosen(int levelId) const;
  // A level id that no formation has is refused with an error line and changes nothing.
  void Choose(int levelId);
  bool CanPurchase(int levelId) const;
  void Purchase(int levelId);
  // Owns (never listed twice) and chooses.
  void Own(int levelId);
  std::shared_ptr<Data::FormationData> GetFormation(int levelId) const;
  // The next owned formation after this one in catalogue order; with a catalogue of one, a random
  // unowned one. Null when there is none or the formation is not in the catalogue.
  std::shared_ptr<Data::FormationData> GetNextFormation(int levelId) const;

  std::shared_ptr<Data::FormationData> CurrentViewedFormation;
  Engine::Handle<::Core::UI::View::FormationButtonView> CurrentViewedFormationButton;
  Engine::GameObject* CurrentPreview() const { return _preview.Get(); }

  // Where previews are instantiated; by default the container of the shower's scene, found on
  // first use.
  void UseContainer(Engine::DiContainer* container) { _container = container; }

  // The handlers of the formation screen's events (public for the screens' tests).
  void OnFormationButtonClicked(int levelId, ::Core::UI::View::FormationButtonView* button);
  void OnPopupClosed(std::type_index type);

 private:
  bool Known(const char* operation, int levelId) const;
  Engine::DiContainer* Container();
  void DestroyPreview();
  void BuildPreview(const Data::LevelData& level);

  Engine::SignalBus& _signalBus;
  Data::User::UserDataController& _userData;
  CurrencyController& _currencyController;
  Engine::Handle<PopupManager> _popupManager;
  Data::LevelContainer& _levelContainer;
  Data::FormationContainer& _formationContainer;
  Engine::Handle<FormationShower> _formationShower;
  Engine::DiContainer* _container = nullptr;
  Engine::Handle<Engine::GameObject> _preview;
  PreviewDresser _previewDresser;
  int _closedToken = 0, _clickToken = 0;
};

}  // namespace Core::Controller::Game
