#pragma once
// Pooled items of the screens: formation, store and flag buttons, leaderboard rows, coins.

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/di/memory_pool.h"
#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/extensions/multicast_action.h"
#include "framework/leaderboard/leaderboard_item.h"
#include "game/data/formation_container.h"
#include "game/data/sellable.h"
#include "game/data/sprite.h"

namespace Core::UI::View {

// A list button that shows a selection frame while it is the one last clicked, and reads its
// price, "USE" (owned) or "SELECTED" (owned and viewed).
class SelectableButtonView : public Engine::Component {
 public:
  static constexpr const char* UseText = "USE";
  static constexpr const char* SelectedText = "SELECTED";

  struct Parts {
    Engine::UI::Image* iconImage = nullptr;
    Engine::UI::Image* coinImage = nullptr;
    Engine::UI::Image* background = nullptr;
    Engine::UI::Image* shadow = nullptr;
    Engine::UI::Text* priceText = nullptr;
    Engine::GameObject* selectedFrame = nullptr;
    Engine::UI::Button* button = nullptr;
  };
  void SetParts(const Parts& parts) { _parts = parts; }
  const Parts& ButtonParts() const { return _parts; }

  // Frame shown; "SELECTED" when owned.
  void Select();
  // Frame hidden; "USE" when owned.
  void Unselect();
  // "SELECTED" and the frame.
  void Choose();
  // Owned from now on; the text waits for the next Select or Unselect.
  void Buy() { _isOwned = true; }
  bool IsSelected() const { return _isSelected; }
  bool IsOwned() const { return _isOwned; }
  bool IsChosen() const { return _isChosen; }

 protected:
  void SetFlags(bool isOwned, bool isChosen) {
    _isOwned = isOwned;
    _isChosen = isChosen;
  }
  // "USE" when owned, else the price.
  void ShowPrice(int price);
  void SetIcon(const Core::Data::Sprite& icon);

 private:
  void SetText(const std::string& text);
  Parts _parts;
  bool _isSelected = false;
  bool _isOwned = false;
  bool _isChosen = false;
};

class FormationButtonView : public SelectableButtonView {
 public:
  void Setup(std::shared_ptr<Core::Data::FormationData> formation, bool isOwned, bool isChosen);
  void OnButtonClicked();
  const std::shared_ptr<Core::Data::FormationData>& Formation() const { return _formation; }
  // The formation's level id and the button; one event for every formation button.
  static inline Vennik::Extensions::MulticastAction<int, FormationButtonView*> OnClicked;
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/FormationButtonView";

 private:
  std::shared_ptr<Core::Data::FormationData> _formation;
};

class FormationButtonView::Pool : public Engine::MemoryPool<FormationButtonView> {
 public:
  static constexpr int Size = 15;
  static constexpr const char* GroupName = "Pool-FormationButton";
};

// A row of the house leaderboard.
class LeaderboardItemView : public Engine::Component, public Vennik::Leaderboard::ILeaderboardItem {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/LeaderboardItemView";

  Engine::Handle<Engine::UI::Text> _rankText;
  Engine::Handle<Engine::UI::Text> _nicknameText;
  Engine::Handle<Engine::UI::Text> _trophyCountText;
  Engine::Handle<Engine::UI::Image> _profilePictureImage;
  Engine::Handle<Engine::UI::Image> _background;
  Engine::Handle<Engine::GameObject> _frame;

  Engine::UI::RectTransform* RectTransform() override;
  Engine::UI::Image* Background() override { return _background.Get(); }
  int Rank() const override { return _rank; }
  int TrophyCount() const override { return _trophyCount; }
  void SetRank(int rank) override;
  void SetNickname(const std::string& nickname) override;
  void SetProfilePicture(const std::string& picture) override;
  void SetAsPlayer() override;
  void SetTrophyCount(int amount) override;
  bool IsPlayerFrameShown() const;
  void HideFrame();

 private:
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
  int _rank = 0;
  int _trophyCount = 0;
};

// Rows come out shown with their frame hidden, whatever an earlier use left.
class LeaderboardItemView::Pool : public Engine::MemoryPool<LeaderboardItemView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-LeaderboardItem";
  void OnSpawned(LeaderboardItemView& item) override {
    Engine::MemoryPool<LeaderboardItemView>::OnSpawned(item);
    item.HideFrame();
  }
};

class CoinItemView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/CoinItemView";
  // The icon's own rectangle, which the coin flight moves, scales and re-parents.
  Engine::UI::RectTransform* RectTransform();

 private:
  Engine::Handle<Engine::UI::RectTransform> _rectTransform;
};

class CoinItemView::Pool : public Engine::MemoryPool<CoinItemView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-CoinItem";
};

class StoreButtonView : public SelectableButtonView {
 public:
  void Setup(int id, bool isOwned, bool isChosen, Engine::Color backgroundColor, const Core::Data::ISellable& sellable);
  void OnButtonClicked();
  int Id() const { return _id; }
  // `color` moved 10 % toward opaque black.
  static Engine::Color ShadowOf(Engine::Color color);
  // The item's id and the button; one event for every store button.
  static inline Vennik::Extensions::MulticastAction<int, StoreButtonView*> OnClicked;
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/StoreButtonView";

 private:
  int _id = 0;
};

class StoreButtonView::Pool : public Engine::MemoryPool<StoreButtonView> {
 public:
  static constexpr int Size = 15;
  static constexpr const char* GroupName = "Pool-StoreButton";
};

class FlagButtonItemView : public Engine::Component, public Engine::UI::IPointerClickHandler {
 public:
  void SetFlagImage(Engine::UI::Image* image) { _flagImage = Engine::Handle<Engine::UI::Image>(image); }
  void Setup(const Core::Data::Sprite& flagSprite);
  const Core::Data::Sprite& FlagSprite() const { return _sprite; }
  void OnPointerClick(Engine::UI::PointerEventData& eventData) override;
  // The clicked flag's picture; one event for every flag button.
  static inline Vennik::Extensions::MulticastAction<Core::Data::Sprite> OnClicked;
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/FlagButtonItemView";

 private:
  Engine::Handle<Engine::UI::Image> _flagImage;
  Core::Data::Sprite _sprite;
};

class FlagButtonItemView::Pool : public Engine::MemoryPool<FlagButtonItemView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-FlagButtonItem";
};

// Registers one template per view (a root object carrying the view), plus the cola variants
// of the splash and ring-wave particles.
void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates);

}  // namespace Core::UI::View
