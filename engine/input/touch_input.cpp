/*
 * Collects injected finger, key and text commands and turns them into per-frame input state. The
 * Inject calls only queue; OnInput, hooked into the input phase of the frame, clears the last
 * frame's state, applies the queue through Apply and then raises the finger events. A command that
 * cannot take effect yet goes back into the queue for the next frame. Keys and typed text last one
 * frame, and a lifted finger stays listed until the next OnInput.
 */
#include "engine/input/touch_input.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/core/utf8.h"
#include "engine/ui/event_system.h"

namespace Engine {

TouchInput::TouchInput(Runtime& runtime) : _runtime(runtime) {
  _hook = _runtime.AddHook(FramePhase::Input, [this] { OnInput(); });
  _appPaused = _runtime.OnApplicationPaused([this](bool paused) {
    // Only queued: touching fingers are canceled at the next input phase.
    if (paused) InjectCancelAll();
  });
}

// The hook's lambda captures this, so it must not outlive the object.
TouchInput::~TouchInput() { _runtime.RemoveHook(_hook); }

TouchInput& TouchInput::Current() { return Runtime::Current().Service<TouchInput>(); }

Vector2 TouchInput::ScreenSize() const { return _runtime.Service<UI::EventSystem>().screenSize(); }

void TouchInput::Queue(Command command) {
  if (!command.position.IsFinite()) {
    Debug::LogWarning("TouchInput: a finger position must be finite; finger " + std::to_string(command.id) +
                      " ignored.");
    return;
  }
  _pending.push_back(command);
}

void TouchInput::InjectFingerDown(int id, Vector2 position) { Queue({Kind::Down, id, position}); }
void TouchInput::InjectFingerMove(int id, Vector2 position) { Queue({Kind::Move, id, position}); }
void TouchInput::InjectFingerUp(int id, Vector2 position) { Queue({Kind::Up, id, position}); }
void TouchInput::InjectCancelAll() { Queue({Kind::CancelAll}); }
void TouchInput::InjectKeyDown(KeyCode key) { Queue({Kind::Key, 0, {}, key}); }

void TouchInput::InjectText(const std::string& utf8) {
  if (utf8.empty()) return;
  if (!IsValidUtf8(utf8)) {
    Debug::LogWarning("TouchInput: typed text that is not UTF-8 is refused");
    return;
  }
  Command command{Kind::Text};
  command.text = utf8;
  Queue(std::move(command));
}

// A lifted finger is still in the list for the rest of its frame but no longer counts as touching.
Finger* TouchInput::Touching(int id) {
  for (auto& f : _fingers)
    if (f.id == id && !f.up) return &f;
  return nullptr;
}

// Returns false only when the command must wait for a later frame. Commands that are dropped count
// as handled.
bool TouchInput::Apply(const Command& c) {
  switch (c.kind) {
    case Kind::Down: {
      if (_ignored.count(c.id) || Touching(c.id)) return true;
      // The same id lifted earlier this frame: its new touch belongs to the next frame.
      for (auto& f : _fingers)
        if (f.id == c.id) return false;
      if (!_multiTouch && std::any_of(_fingers.begin(), _fingers.end(), [](const Finger& f) { return !f.up; })) {
        // Remembered so that the later moves of this extra finger are swallowed. Its Up, or a
        // CancelAll, forgets the id again.
        _ignored.insert(c.id);
        return true;
      }
      Finger f;
      f.id = c.id;
      f.phase = TouchPhase::Began;
      f.screenPosition = f.startScreenPosition = f.lastScreenPosition = c.position;
      f.down = true;
      _fingers.push_back(f);
      return true;
    }
    case Kind::Move: {
      if (_ignored.count(c.id)) return true;
      Finger* f = Touching(c.id);
      if (!f) return true;
      f->screenPosition = c.position;
      // A finger that went down this frame keeps Began. For others the comparison is with the
      // previous frame's position, so moving away and back within a frame gives Stationary.
      if (!f->down) f->phase = f->screenPosition == f->lastScreenPosition ? TouchPhase::Stationary : TouchPhase::Moved;
      return true;
    }
    case Kind::Up: {
      if (_ignored.erase(c.id)) return true;
      Finger* f = Touching(c.id);
      if (!f) return true;
      f->screenPosition = c.position;
      f->phase = TouchPhase::Ended;
      // A tap within one frame ends with both down and up set, so OnInput raises both FingerDown
      // and FingerUp for it.
      f->up = true;
      return true;
    }
    case Kind::CancelAll:
      _ignored.clear();
      for (auto& f : _fingers) {
        if (f.up) continue;
        f.phase = TouchPhase::Canceled;
        f.up = true;
      }
      return true;
    case Kind::Key: _keysDown.insert(c.key); return true;
    case Kind::Text: _typed += c.text; return true;
  }
  return true;
}

void TouchInput::OnInput() {
  _keysDown.clear();
  _typed.clear();
  // Must precede the commands: a lifted entry left here would make Apply put off a new touch with
  // the same id again.
  std::erase_if(_fingers, [](const Finger& f) { return f.up; });
  const float dt = Time::unscaledDeltaTime();
  for (auto& f : _fingers) {
    f.lastScreenPosition = f.screenPosition;
    f.phase = TouchPhase::Stationary;
    f.down = false;
    f.age += dt;
  }

  std::vector<Command> commands;
  // Takes the queue away first, so commands are applied from a list that nothing else appends to.
  commands.swap(_pending);
  std::vector<Command> later;
  std::set<int> waiting;  // ids whose commands wait for the next frame, kept in order
  for (const Command& c : commands) {
    bool fingerCommand = c.kind == Kind::Down || c.kind == Kind::Move || c.kind == Kind::Up;
    // With Down, Up, Down, Move for one finger in a frame, the second Down has to wait and the
    // Move waits behind it. Applied now, the Move would find no touching finger and be lost.
    if ((fingerCommand && waiting.count(c.id)) || !Apply(c)) {
      later.push_back(c);
      if (fingerCommand) waiting.insert(c.id);
    }
  }
  // What listeners inject below comes after what already waits.
  _pending = std::move(later);

  // Listeners only queue injections, so the list stays as it is while they run.
  for (size_t i = 0; i < _fingers.size(); ++i) {
    // Listeners get a copy, not the stored finger.
    Finger finger = _fingers[i];
    if (finger.down) {
      // As it went down, so a tap between two frames still starts where it touched.
      Finger atDown = finger;
      atDown.phase = TouchPhase::Began;
      atDown.screenPosition = atDown.lastScreenPosition = atDown.startScreenPosition;
      atDown.up = false;
      FingerDown.InvokeGuarded("", "TouchInput.FingerDown", atDown);
    }
    if (finger.isTouching()) FingerUpdate.InvokeGuarded("", "TouchInput.FingerUpdate", finger);
    if (finger.up) FingerUp.InvokeGuarded("", "TouchInput.FingerUp", finger);
  }
}

}  // namespace Engine
