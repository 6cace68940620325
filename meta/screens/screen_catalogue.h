#pragma once
// Adds every built screen's template to the screen catalogue the game's popup manager is made with.

namespace Vennik::PopupSystem::Scripts {
class ScreenTemplates;
}

namespace Core::UI::Screen {

void AddGameScreens(Vennik::PopupSystem::Scripts::ScreenTemplates& templates);

}  // namespace Core::UI::Screen
