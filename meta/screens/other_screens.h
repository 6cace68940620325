#pragma once
// Screen types that other screens open and the router recognises, whose templates are added
// with their own screens (store, formations, gifts, tournament, settings, flags). Opening one
// without a template logs an error and changes nothing.

#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup.h"

namespace Core::UI::Screen {

using Vennik::PopupSystem::Scripts::Popup;

enum class StoreTabType { None = 0, Skin = 1, Cup = 2 };

class FormationScreen : public Popup<FormationScreen> {};
class SettingsScreen : public Popup<SettingsScreen> {};
class FlagScreen : public Popup<FlagScreen> {};

class StoreScreen : public Popup<StoreScreen> {
 public:
  // Raised when the player switches between the skin and cup tabs.
  static inline Vennik::Extensions::MulticastAction<StoreTabType> OnTabChanged;
};

}  // namespace Core::UI::Screen
