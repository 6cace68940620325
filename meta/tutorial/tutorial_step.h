#pragma once

namespace Tutorial::Steps {

// One step of the tutorial; it reports its own end to the controller.
class ITutorialStep {
 public:
  virtual ~ITutorialStep() = default;
  virtual void Start() = 0;
  virtual void End() = 0;
};

}  // namespace Tutorial::Steps
