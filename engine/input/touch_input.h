#pragma once
// Touch and key input of a runtime, fed in the frame's Input phase.
//
// Fingers carry the id the source gave them, a phase and a position in screen pixels (origin
// bottom-left, y up). Each Input phase raises, for each finger in the order it went down:
// FingerDown on the frame it went down, FingerUpdate on every frame it touches the screen (the
// down frame included, the lift frame not), and FingerUp on the frame it was lifted or canceled.
// FingerDown reports the finger as it went down (Began, at its start position); the others report
// it as it is this frame. A finger that went down and up between two frames gets FingerDown then
// FingerUp on one frame.
//
// The window front end, tests and the scripted player inject what happened; an injection takes
// effect in the Input phase of the next frame, in the order injected.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/math.h"

namespace Engine {

class Runtime;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

enum class KeyCode {
  None,
  Space,
  Return,
  Escape,
  Backspace,
  Tab,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  Alpha0,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

struct Finger {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 screenPosition;       // pixels
  Vector2 startScreenPosition;  // where it went down
  Vector2 lastScreenPosition;   // at the previous frame (the down position on the down frame)
  float age = 0.0f;             // unscaled seconds since it went down
  bool down = false;            // went down this frame
  bool up = false;              // lifted or canceled this frame

  bool isTouching() const { return !up; }
  Vector2 screenDelta() const { return screenPosition - lastScreenPosition; }
};

// Listeners run in subscription order (engine/core/event.h: one added during a raise is not
// called by it, one removed before it is reached is not called); what one throws is logged.
using FingerEvent = Event<const Finger&>;

class TouchInput {
 public:
  explicit TouchInput(Runtime& runtime);
  ~TouchInput();
  TouchInput(const TouchInput&) = delete;
  TouchInput& operator=(const TouchInput&) = delete;

  // The current runtime's input.
  static TouchInput& Current();

  FingerEvent FingerDown;
  FingerEvent FingerUp;
  FingerEvent FingerUpdate;

  // Fingers of this frame in the order they went down, lifted ones included on their lift frame.
  const std::vector<Finger>& Fingers() const { return _fingers; }
  // True during the frame whose Input phase applied a key-down of this key.
  bool GetKeyDown(KeyCode key) const { return _keysDown.count(key) != 0; }
  // The text typed during this frame's Input phase (UTF-8), in typing order.
  const std::string& TypedText() const { return _typed; }

  // The UI's screen size in pixels.
  Vector2 ScreenSize() const;

  // With multi-touch off only one finger is tracked at a time: a finger that goes down while
  // another touches is ignored until it lifts. On by default.
  bool multiTouchEnabled() const { return _multiTouch; }
  void SetMultiTouchEnabled(bool enabled) { _multiTouch = enabled; }

  // ---- injection (front end, tests, scripted player) -------------------------------------------
  // A down for an id that is still touching is ignored; moves and ups of unknown ids are ignored.
  // Non-finite positions are refused with a warning.
  void InjectFingerDown(int id, Vector2 position);
  void InjectFingerMove(int id, Vector2 position);
  void InjectFingerUp(int id, Vector2 position);
  // Ends every touching finger with the Canceled phase (the application lost focus).
  void InjectCancelAll();
  void InjectKeyDown(KeyCode key);
  // Typed characters (UTF-8), as the platform's text entry gives them; invalid UTF-8 is refused
  // with a warning.
  void InjectText(const std::string& utf8);

 private:
  enum class Kind { Down, Move, Up, CancelAll, Key, Text };
  struct Command {
    Kind kind;
    int id = 0;
    Vector2 position;
    KeyCode key = KeyCode::None;
    std::string text;
  };
  void Queue(Command command);
  void OnInput();
  // False when the command must wait for the next frame.
  bool Apply(const Command& command);
  Finger* Touching(int id);

  Runtime& _runtime;
  int _hook = 0;
  Subscription _appPaused;
  bool _multiTouch = true;
  std::vector<Command> _pending;
  std::vector<Finger> _fingers;
  std::set<int> _ignored;  // ids that went down while multi-touch was off and another touched
  std::set<KeyCode> _keysDown;
  std::string _typed;
};

}  // namespace Engine
