#pragma once
// Example popups and a controller that opens and closes them from keys (not used by the game).

#include <functional>

#include "engine/ui/button.h"
#include "framework/popups/popup.h"
#include "framework/popups/popup_manager.h"

namespace Vennik::PopupSystem::Examples {

// A popup with a close button; each hook writes "[<name>] => <hook>" to the log.
template <class Self>
class SamplePopup : public Scripts::Popup<Self> {
 public:
  void SetCloseButton(Engine::UI::Button* button) { _closeButton = Engine::Handle<Engine::UI::Button>(button); }

  void Start() override {
    if (Engine::UI::Button* button = _closeButton.Get()) {
      Engine::Handle<SamplePopup> self(this);
      button->onClick.AddListener([self] {
        if (SamplePopup* p = self.Get()) p->Close(false);
      });
    }
  }

 protected:
  virtual const char* Label() const = 0;
  void OnOpenBegan() override { Write("OnOpenBegan"); }
  void OnOpened() override { Write("OnOpened"); }
  void OnCloseBegan() override { Write("OnCloseBegan"); }
  void OnClosed() override {
    Scripts::Popup<Self>::OnClosed();
    Write("OnClosed");
  }

 private:
  void Write(const char* hook) const { Engine::Debug::Log(std::string("[") + Label() + "] => " + hook); }
  Engine::Handle<Engine::UI::Button> _closeButton;
};

class SampleOptionsPopup : public SamplePopup<SampleOptionsPopup> {
 protected:
  const char* Label() const override { return "SampleOptionsPopup"; }
};
class SamplePausePopup : public SamplePopup<SamplePausePopup> {
 protected:
  const char* Label() const override { return "SamplePausePopup"; }
};
class SampleWinPopup : public SamplePopup<SampleWinPopup> {
 protected:
  const char* Label() const override { return "SampleWinPopup"; }
};

// Logs the manager's opened and closed events; each frame checks Q/W (options), E/R (pause) and
// T/Y (win): open, close. Key presses come from the front end through SetKeyQuery.
class SampleUiController : public Engine::Component {
 public:
  void SetPopupManager(Scripts::PopupManager* manager);
  // Whether a key went down this frame.
  void SetKeyQuery(std::function<bool(char key)> query) { _keyDown = std::move(query); }

  void Update() override;
  void OnDestroy() override;

 private:
  void Unsubscribe();
  Engine::Handle<Scripts::PopupManager> _popupManager;
  int _openedToken = 0, _closedToken = 0;
  std::function<bool(char)> _keyDown;
};

}  // namespace Vennik::PopupSystem::Examples
