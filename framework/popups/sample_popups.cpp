/*
 * Moves the log subscriptions from one popup manager to the next and turns key presses into open
 * and close calls on the current one. Setting a manager and destroying the controller both go
 * through Unsubscribe, which zeroes the tokens.
 */
#include "framework/popups/sample_popups.h"

#include "framework/extensions/enum_info.h"

namespace Vennik::PopupSystem::Examples {

void SampleUiController::SetPopupManager(Scripts::PopupManager* manager) {
  // Must run before the handle changes, because the tokens have to be removed from the manager
  // that issued them.
  Unsubscribe();
  _popupManager = Engine::Handle<Scripts::PopupManager>(manager);
  if (!manager) return;
  _openedToken = manager->OnOpened.Add([](std::type_index type) {
    Engine::Debug::Log("[SampleUiController] => PopupManager_OnOpened: " + Extensions::FullTypeName(type));
  });
  _closedToken = manager->OnClosed.Add([](std::type_index type) {
    Engine::Debug::Log("[SampleUiController] => PopupManager_OnClosed: " + Extensions::FullTypeName(type));
  });
}

void SampleUiController::Unsubscribe() {
  if (Scripts::PopupManager* m = _popupManager.Get()) {
    m->OnOpened.Remove(_openedToken);
    m->OnClosed.Remove(_closedToken);
  }
  _openedToken = _closedToken = 0;
}

void SampleUiController::Update() {
  Scripts::PopupManager* m = _popupManager.Get();
  if (!m || !_keyDown) return;
  // The tests are independent, so Q and W in one frame request an open and then a close.
  if (_keyDown('Q')) m->Open<SampleOptionsPopup>();
  if (_keyDown('W')) m->Close<SampleOptionsPopup>();
  if (_keyDown('E')) m->Open<SamplePausePopup>();
  if (_keyDown('R')) m->Close<SamplePausePopup>();
  if (_keyDown('T')) m->Open<SampleWinPopup>();
  if (_keyDown('Y')) m->Close<SampleWinPopup>();
}

void SampleUiController::OnDestroy() { Unsubscribe(); }

}  // namespace Vennik::PopupSystem::Examples
