#pragma once
// Marker a force volume puts on a body it has caught; it pushes that body for the volume.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace Engine {
class Rigidbody;
}

namespace LevelElements {

class CaughtObject : public Engine::Component {
 public:
  void Setup() {}
  // Removes this marker (at the end of the frame).
  void Clear();
  // A continuous force on the caught body; a force that is not finite is refused with an error line.
  void AddForce(Engine::Vector3 force);
  Engine::Rigidbody* Rigidbody();

 private:
  Engine::Handle<Engine::Rigidbody> _rigidbody;
};

}  // namespace LevelElements
