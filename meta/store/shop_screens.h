#pragma once
// What the store and formation services know of their screens, which sit above them: the screens'
// class names (as the popup manager reports them) and the store's tab switch.

#include <typeindex>

#include "engine/core/object.h"
#include "framework/extensions/multicast_action.h"

namespace Core::UI::Screen {

enum class StoreTabType { None = 0, Skin = 1, Cup = 2 };

}  // namespace Core::UI::Screen

namespace Core::Controller::Game {

struct ShopScreens {
  static constexpr const char* Store = "StoreScreen";
  static constexpr const char* Formation = "FormationScreen";
  static bool IsStore(std::type_index popup) { return Engine::SimpleTypeName(popup) == Store; }
  static bool IsFormation(std::type_index popup) { return Engine::SimpleTypeName(popup) == Formation; }
  // Raised by the store screen when the player switches between the skin and cup tabs.
  static inline Vennik::Extensions::MulticastAction<::Core::UI::Screen::StoreTabType> OnTabChanged;
};

}  // namespace Core::Controller::Game
