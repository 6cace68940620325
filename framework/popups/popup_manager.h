#pragma once
// The popup stack of one scene: opens popups by type from their templates, decides what happens
// to the popups underneath, reopens the next one when the top one closes, and announces every
// opening and closing with the popup's concrete type.
//
// Templates are engine templates registered by path (Engine::TemplateRegistry); the manager maps
// each screen type to its template with RegisterTemplate<T>(path). A template's factory must
// build its root under the parent it is given: the copy is made under an inactive holder, so the
// screen's own start-up code runs at its first activation, inside AnimateIn, after Init.
//
// A popup opened while a popup of higher priority is current waits in a pending queue (highest
// priority first, then in order of opening), not on the stack; it is configured, announced and
// opened once no popup of higher priority is current. Get<T> finds it there; Close<T> drops it.
//
// Failures are logged and change nothing: an unknown type, a template that does not make a T.
// Event handlers that throw are logged and the rest still run.

#include <deque>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "framework/extensions/multicast_action.h"
#include "framework/popups/popup.h"
#include "framework/popups/utility.h"

namespace Engine {
class Transform;
}

namespace Vennik::PopupSystem::Scripts {

class PopupManager : public Engine::Component {
 public:
  using PopupEvent = Extensions::MulticastAction<std::type_index>;

  PopupEvent OnOpening;
  PopupEvent OnOpened;
  PopupEvent OnClosing;
  PopupEvent OnClosed;

  // ---- authored set-up ---------------------------------------------------------------------------
  template <class T>
  void RegisterTemplate(const std::string& templatePath) {
    _templates[std::type_index(typeid(T))] = templatePath;
  }
  // Parent of every popup copy (this object when not set).
  void SetContainer(Engine::Transform* container);
  Engine::Transform* Container() const;

  // ---- operations --------------------------------------------------------------------------------
  // Opens a popup of type T unless one is current, stacked or pending.
  template <class T>
  void Open() {
    OpenType(std::type_index(typeid(T)));
  }
  // Closes the stack's top popup when it is exactly a T (or drops a pending T).
  template <class T>
  void Close() {
    CloseType(std::type_index(typeid(T)));
  }
  // The open (or pending) popup of exactly type T, top first; null when there is none.
  template <class T>
  T* Get() const {
    return static_cast<T*>(Find(std::type_index(typeid(T))));
  }

  PopupBase* CurrentPopup() const { return _currentPopup.Get(); }
  PopupBase* PreviousPopup() const { return _previousPopup.Get(); }
  // Top first.
  std::vector<PopupBase*> Stack() const;
  std::vector<PopupBase*> Pending() const;

  void OpenType(std::type_index type);
  void CloseType(std::type_index type);
  PopupBase* Find(std::type_index type) const;

  void OnDestroy() override;

 private:
  PopupBase* MakeCopy(std::type_index type);
  void Register(PopupBase* popup);
  void OpenPopup(PopupBase* popup);
  void ClosePopup(PopupBase* popup);
  void FinishClose(Engine::Handle<PopupBase> popup);
  void OpenFromStack();
  void OpenPending();
  void CloseRequested(Engine::Handle<PopupBase> popup);
  void Prune();
  void Fire(const PopupEvent& event, const char* name, std::type_index type);
  Engine::Transform* Holder();

  std::unordered_map<std::type_index, std::string> _templates;
  Engine::Handle<Engine::Transform> _container;
  Engine::Handle<Engine::GameObject> _holder;
  std::vector<Engine::Handle<PopupBase>> _activePopupStack;  // bottom first
  std::vector<Engine::Handle<PopupBase>> _pending;           // opening order
  Engine::Handle<PopupBase> _currentPopup;
  Engine::Handle<PopupBase> _previousPopup;
  bool _closingUnderneath = false;
  bool _openingPending = false;
};

}  // namespace Vennik::PopupSystem::Scripts
