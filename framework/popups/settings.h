#pragma once
// Per-template popup settings (authored with each popup template).

#include <cstdint>
#include <string>

namespace Vennik::PopupSystem::Scripts {

// Only the order is used.
enum class PriorityLevel : int32_t { None = 0, Low = 1, Normal = 2, High = 3, Alert = 4 };

struct Settings {
  // Compared with the current popup's level when the popup opens; a lower one waits.
  ::Vennik::PopupSystem::Scripts::PriorityLevel PriorityLevel = ::Vennik::PopupSystem::Scripts::PriorityLevel::None;
  // Opening this popup closes the popups on the stack.
  bool ClosePopupsUnderneath = false;
  // Opening this popup deactivates the popups on the stack (when ClosePopupsUnderneath is false).
  bool DisablePopupsUnderneath = false;
  // Has no effect: a closed popup is always destroyed.
  bool DestroyWhenClosed = true;
  bool HasBackground = false;
  // Template path of the background (a BackgroundItem); empty: no background.
  std::string BackgroundTemplate;
  // A click on the background closes the popup.
  bool BackgroundClosable = false;
};

}  // namespace Vennik::PopupSystem::Scripts
