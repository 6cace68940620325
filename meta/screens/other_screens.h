#pragma once
// Screen types that other screens open, whose templates are added with their own screens.
// Opening one without a template logs an error and changes nothing.

#include "framework/popups/popup.h"

namespace Core::UI::Screen {

using Vennik::PopupSystem::Scripts::Popup;

class SettingsScreen : public Popup<SettingsScreen> {};
class FlagScreen : public Popup<FlagScreen> {};

}  // namespace Core::UI::Screen
