/*
 * Takes popups from request to destruction, keeping shown ones on a stack and lower-priority ones
 * in a queue. An open request makes a copy, runs Init on it and either queues it or hands it to
 * Register, which settles the popups beneath and pushes it, and then to OpenPopup, which
 * configures, announces and animates it. A stacked popup closes through ClosePopup and
 * FinishClose, which unstacks it, clears it and then brings back the next stacked popup and
 * whatever queued ones may show. Entries are handles, because event handlers and screen hooks can
 * destroy popups or call back into the manager.
 */
#include "framework/popups/popup_manager.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/scoped_flag.h"
#include "engine/ui/rect_transform.h"
#include "framework/extensions/enum_info.h"

namespace Vennik::PopupSystem::Scripts {

using Engine::Handle;

namespace {
std::string TypeLabel(std::type_index type) { return Extensions::FullTypeName(type); }

// Not destroyed, and not waiting for its destruction at the end of the frame.
bool Alive(const Handle<PopupBase>& h) {
  return h && !h->IsDestroyPending() && h->gameObject() && !h->gameObject()->IsDestroyPending();
}
}  // namespace

void PopupManager::SetContainer(Engine::Transform* container) { _container = Handle<Engine::Transform>(container); }

Engine::Transform* PopupManager::Container() const {
  if (Engine::Transform* c = _container.Get()) return c;
  return transform();
}

Engine::Transform* PopupManager::Holder() {
  // A holder awaiting destruction still resolves through its handle, so it is replaced instead of
  // reused.
  if (Engine::GameObject* h = _holder.Get(); h && !h->IsDestroyPending()) return h->transform();
  Engine::GameObject* holder = Engine::UI::CreateUIObject("~PopupCopies", transform());
  holder->SetActive(false);
  _holder = Handle<Engine::GameObject>(holder);
  return holder->transform();
}

std::vector<PopupBase*> PopupManager::Stack() const {
  std::vector<PopupBase*> out;
  for (auto it = _activePopupStack.rbegin(); it != _activePopupStack.rend(); ++it) {
    if (Alive(*it)) out.push_back(it->Get());
  }
  return out;
}

std::vector<PopupBase*> PopupManager::Pending() const {
  std::vector<PopupBase*> out;
  for (auto& h : _pending) {
    if (Alive(h)) out.push_back(h.Get());
  }
  return out;
}

// Searches the stack from the top, then the queue, and compares the exact dynamic type, so a
// screen derived from the requested one does not match.
PopupBase* PopupManager::Find(std::type_index type) const {
  for (PopupBase* p : Stack()) {
    if (p->PopupType() == type) return p;
  }
  for (PopupBase* p : Pending()) {
    if (p->PopupType() == type) return p;
  }
  return nullptr;
}

// Drops dead entries from both lists. Callers run it before they dereference the top or a queue
// entry, since those uses have no null check of their own.
void PopupManager::Prune() {
  auto dead = [](const Handle<PopupBase>& h) { return !Alive(h); };
  _activePopupStack.erase(std::remove_if(_activePopupStack.begin(), _activePopupStack.end(), dead),
                          _activePopupStack.end());
  _pending.erase(std::remove_if(_pending.begin(), _pending.end(), dead), _pending.end());
  // A current popup destroyed from outside leaves the next one current.
  if (_currentPopup.Get() && !Alive(_currentPopup)) {
    _currentPopup = _activePopupStack.empty() ? Handle<PopupBase>() : _activePopupStack.back();
  }
}

void PopupManager::Fire(const PopupEvent& event, const char* eventName, std::type_index type) {
  event.InvokeGuarded(this, eventName, type);
}

PopupBase* PopupManager::MakeCopy(std::type_index type) {
  auto it = _templates.find(type);
  if (it == _templates.end()) {
    Engine::Debug::LogError("PopupManager: no popup template for " + TypeLabel(type) + ".");
    return nullptr;
  }
  // Made under an inactive holder, so the screen's start-up code waits for its first activation.
  // The holder takes the container's size: a copy's anchored parts are placed against the
  // rectangle they are shown in (moving the copy keeps their places).
  Engine::Transform* holder = Holder();
  if (auto* shown = Container()->GetComponent<Engine::UI::RectTransform>()) {
    auto* rect = Engine::UI::RectTransform::Of(holder->gameObject());
    // Both anchors at one point make the size delta the absolute size, so the holder matches the
    // container whatever the size of its own parent.
    rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rect->SetSizeDelta(shown->rect().size());
  }
  Engine::GameObject* copy = Engine::Instantiate(it->second, holder);
  if (!copy) return nullptr;
  // Must come before the move below: an active copy placed under an active container would start
  // up here instead of inside AnimateIn.
  copy->SetActive(false);
  PopupBase* popup = copy->GetComponent<PopupBase>();
  if (!popup || popup->PopupType() != type) {
    Engine::Debug::LogError("PopupManager: the template '" + it->second + "' makes no " + TypeLabel(type) + ".");
    Engine::Destroy(copy);
    return nullptr;
  }
  copy->transform()->SetParent(Container(), false);
  return popup;
}

// Init runs before the priority check, so a queued popup is already initialised and can be set up
// while it waits; Configure is left to OpenPopup.
void PopupManager::OpenType(std::type_index type) {
  Prune();
  if (PopupBase* current = CurrentPopup(); current && current->PopupType() == type) return;
  if (Find(type)) return;
  PopupBase* copy = MakeCopy(type);
  if (!copy) return;
  Handle<PopupBase> h(copy);
  Engine::Runtime::Guard(this, "Init", [copy] { copy->Init(); });
  // Init is screen code and may destroy its own object.
  if (!Alive(h)) return;
  // Read after Init, which may itself have opened or closed popups. Only a strictly lower priority
  // waits: with High current, Normal is queued, while another High stacks on top.
  PopupBase* current = CurrentPopup();
  if (current && copy->BaseSettings().PriorityLevel < current->BaseSettings().PriorityLevel) {
    _pending.push_back(h);
    return;
  }
  Register(copy);
  OpenPopup(copy);
}

// Pushes without announcing or animating. OpenFromStack uses it too, so a returning popup applies
// its closing or disabling setting again to those beneath.
void PopupManager::Register(PopupBase* popup) {
  Prune();
  std::vector<PopupBase*> beneath = Stack();  // a snapshot, top first: the loops always end
  if (!beneath.empty()) {
    const Settings& settings = popup->BaseSettings();
    if (settings.ClosePopupsUnderneath) {
      // While this is set, FinishClose does not bring back the next popup. Otherwise, with B over
      // A, closing B would make A current just before A is closed as well.
      Engine::ScopedFlag scope(_closingUnderneath);
      for (PopupBase* p : beneath) {
        Handle<PopupBase> h(p);
        // A popup already closing keeps its running animation and stays in the stack, under the
        // new one, until that ends.
        if (Alive(h) && !p->IsClosing()) p->Close(true);
      }
    } else if (settings.DisablePopupsUnderneath) {
      for (PopupBase* p : beneath) {
        Handle<PopupBase> h(p);
        if (Alive(h)) Engine::Runtime::Guard(this, "Disable", [p] { p->Disable(); });
      }
    }
  }
  Prune();
  _currentPopup = Handle<PopupBase>(popup);
  _activePopupStack.push_back(_currentPopup);
}

void PopupManager::OpenPopup(PopupBase* popup) {
  Handle<PopupBase> h(popup);
  Handle<PopupManager> self(this);
  std::type_index type = popup->PopupType();
  // The callbacks capture handles, because a close request or the end of an animation can arrive
  // after the manager or the popup is gone.
  popup->Configure([self, h] {
    if (PopupManager* m = self.Get()) m->CloseRequested(h);
  });
  Fire(OnOpening, "OnOpening", type);
  if (!Alive(h)) return;
  h->AnimateIn([self, type] {
    if (PopupManager* m = self.Get()) m->Fire(m->OnOpened, "OnOpened", type);
  });
}

void PopupManager::CloseRequested(Handle<PopupBase> popup) {
  PopupBase* p = popup.Get();
  if (!p) return;
  // The sweep in Register can reach a popup that is not on top: with B still animating out over A,
  // A must close too.
  if (_closingUnderneath) {
    ClosePopup(p);
    return;
  }
  // Only the top popup closes (the close of its own type).
  Prune();
  if (!_activePopupStack.empty() && _activePopupStack.back().Get() == p) ClosePopup(p);
}

void PopupManager::CloseType(std::type_index type) {
  Prune();
  if (!_activePopupStack.empty()) {
    PopupBase* top = _activePopupStack.back().Get();
    if (top->PopupType() == type) {
      ClosePopup(top);
      return;
    }
  }
  // A popup still waiting to be shown is dropped without events: it was never announced.
  for (auto it = _pending.begin(); it != _pending.end(); ++it) {
    if ((*it)->PopupType() == type) {
      // The pointer is taken before the erase, which invalidates the iterator; the return keeps
      // the loop from advancing it.
      PopupBase* p = it->Get();
      _pending.erase(it);
      Engine::Destroy(p->gameObject());
      return;
    }
  }
}

void PopupManager::ClosePopup(PopupBase* popup) {
  if (!popup || popup->IsClosing()) return;
  // Set before the event, so an OnClosing handler that asks for the same close again stops at the
  // check above.
  popup->_closeRequested = true;
  Handle<PopupBase> h(popup);
  Handle<PopupManager> self(this);
  Fire(OnClosing, "OnClosing", popup->PopupType());
  if (!Alive(h)) return;
  h->AnimateOut([self, h] {
    if (PopupManager* m = self.Get()) m->FinishClose(h);
  });
}

void PopupManager::FinishClose(Handle<PopupBase> h) {
  PopupBase* popup = h.Get();
  if (!popup) return;
  std::type_index type = popup->PopupType();
  bool wasTop = !_activePopupStack.empty() && _activePopupStack.back().Get() == popup;
  _activePopupStack.erase(std::remove_if(_activePopupStack.begin(), _activePopupStack.end(),
                                         [popup](const Handle<PopupBase>& e) { return e.Get() == popup; }),
                          _activePopupStack.end());
  // A popup that ends its close below the top leaves current and previous as they are.
  if (wasTop) {
    _previousPopup = _currentPopup;
    _currentPopup.Reset();
  }
  Fire(OnClosed, "OnClosed", type);
  if (PopupBase* p = h.Get()) Engine::Runtime::Guard(this, "Clear", [p] { p->Clear(); });
  if (!wasTop || _closingUnderneath) return;
  Prune();
  // The stacked popup becomes current first, so OpenPending weighs the queue against its priority.
  if (!_activePopupStack.empty()) OpenFromStack();
  OpenPending();
}

// Popping before Register keeps the popup out of the snapshot, so its own settings cannot close or
// disable it.
void PopupManager::OpenFromStack() {
  Handle<PopupBase> top = _activePopupStack.back();
  _activePopupStack.pop_back();
  PopupBase* popup = top.Get();
  Register(popup);
  if (Alive(top) && !popup->gameObject()->activeSelf()) {
    Engine::Runtime::Guard(this, "Enable", [popup] { popup->Enable(); });
  }
}

void PopupManager::OpenPending() {
  if (_openingPending) return;  // the running loop picks up what is added meanwhile
  Engine::ScopedFlag scope(_openingPending);
  // Each pass starts afresh, since opening runs handlers that may change the queue and the popup
  // just shown is now current. With Low and Normal waiting, Normal opens and Low then ends the
  // loop.
  while (true) {
    Prune();
    if (_pending.empty()) return;
    // Highest priority first; the earliest of equals.
    auto best = _pending.begin();
    for (auto it = _pending.begin(); it != _pending.end(); ++it) {
      if ((*it)->BaseSettings().PriorityLevel > (*best)->BaseSettings().PriorityLevel) best = it;
    }
    PopupBase* current = CurrentPopup();
    if (current && (*best)->BaseSettings().PriorityLevel < current->BaseSettings().PriorityLevel) return;
    Handle<PopupBase> next = *best;
    _pending.erase(best);
    Register(next.Get());
    if (Alive(next)) OpenPopup(next.Get());
  }
}

void PopupManager::OnDestroy() {
  // Queued copies sit in the container, which need not be a child of the manager, so they could
  // outlive it.
  for (auto& h : _pending) {
    if (Alive(h)) Engine::Destroy(h->gameObject());
  }
  _pending.clear();
}

}  // namespace Vennik::PopupSystem::Scripts
