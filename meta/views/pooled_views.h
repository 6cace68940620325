#pragma once
// Pooled items of the screens: formation, store and flag buttons, leaderboard rows, coins.

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/di/memory_pool.h"
#include "framework/extensions/multicast_action.h"

namespace Core::UI::View {

// A list button that shows a selection frame while it is the one last clicked.
class SelectableButtonView : public Engine::Component {
 public:
  void Select() { _isSelected = true; }
  void Unselect() { _isSelected = false; }
  bool IsSelected() const { return _isSelected; }

 private:
  bool _isSelected = false;
};

class FormationButtonView : public SelectableButtonView {
 public:
  // The formation's level id and the button; one event for every formation button.
  static inline Vennik::Extensions::MulticastAction<int, FormationButtonView*> OnClicked;
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/FormationButtonView";
};

class FormationButtonView::Pool : public Engine::MemoryPool<FormationButtonView> {
 public:
  static constexpr int Size = 15;
  static constexpr const char* GroupName = "Pool-FormationButton";
};

class LeaderboardItemView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/LeaderboardItemView";
};

class LeaderboardItemView::Pool : public Engine::MemoryPool<LeaderboardItemView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-LeaderboardItem";
};

class CoinItemView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/CoinItemView";
};

class CoinItemView::Pool : public Engine::MemoryPool<CoinItemView> {
 public:
  static constexpr int Size = 10;
  static constexpr const char* GroupName = "Pool-CoinItem";
};

class StoreButtonView : public SelectableButtonView {
 public:
  // The item's id and the button; one event for every store button.
  static inline Vennik::Extensions::MulticastAction<int, StoreButtonView*> OnClicked;
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/StoreButtonView";
};

class StoreButtonView::Pool : public Engine::MemoryPool<StoreButtonView> {
 public:
  static constexpr int Size = 15;
  static constexpr const char* GroupName = "Pool-StoreButton";
};

class FlagButtonItemView : public Engine::Component {
 public:
  class Pool;
  static constexpr const char* TemplatePath = "Prefabs/FlagButtonItemView";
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
