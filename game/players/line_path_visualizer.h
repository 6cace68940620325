#pragma once
// While the finger moves, draws the path the ball would take if the swipe ended now: a line of up
// to 30 points that stops where the path sinks below the launch height, with a marker where that
// stretch meets the table. Draws only with input type 2 (the angle-snap strategy).

#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "game/data/binding_ids.h"
#include "game/data/game_settings.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/throwing/throwing_interfaces.h"

namespace Engine {
class LineRenderer;
class Transform;
}  // namespace Engine

namespace Core::Presentation {

class IPathVisualizer : public Engine::IInitializable, public Engine::ITickable {};

// The path of the ball if the current swipe ended now: `velocity` gets the launch velocity and
// `points` `stepCount` points `timeBetweenSteps` apart. False when the velocity is not finite or
// the path came out short, leaving nothing to draw.
bool SampleSwipePath(IForceCalculatorStrategy& forceCalculatorStrategy, const IDragInput& dragInput,
                     const Engine::Transform& launcher, int stepCount, float timeBetweenSteps,
                     Engine::Vector3& velocity, std::vector<Engine::Vector3>& points);

class LinePathVisualizer : public IPathVisualizer, public Engine::IFixedTickable {
 public:
  using Interfaces = Engine::Types<IPathVisualizer, Engine::IFixedTickable>;
  static constexpr int StepCount = 30;
  static constexpr float TimeBetweenSteps = 0.1f;
  static constexpr int PreviewInputType = 2;
  static constexpr float MarkerLift = 0.1f;

  using Inject = Engine::Deps<Data::GameSettings, IForceCalculatorStrategy, IDragInput,
                              Engine::WithId<Engine::Transform, Data::BindingIds::BallLauncherTransform>,
                              View::LineView::Pool, View::CirclePointView::Pool>;
  LinePathVisualizer(Data::GameSettings& gameSettings, IForceCalculatorStrategy& forceCalculatorStrategy,
                     IDragInput& dragInput, Engine::Transform& ballLauncherTransform, View::LineView::Pool& linePool,
                     View::CirclePointView::Pool& circlePointPool);
  ~LinePathVisualizer() override;
  LinePathVisualizer(const LinePathVisualizer&) = delete;
  LinePathVisualizer& operator=(const LinePathVisualizer&) = delete;

  void Initialize() override {}
  void Tick() override {}
  void FixedTick() override;

  View::LineView* CurrentLine() const { return _currentLine.Get(); }
  View::CirclePointView* CirclePoint() const { return _circlePoint.Get(); }
  Engine::LineRenderer* CurrentLineRenderer() const;
  Engine::Vector3 BallVelocity() const { return _ballVelocity; }

 private:
  bool Enabled() const { return _enabled; }
  void OnDragStarted();
  void OnDragEnded();

  Data::GameSettings& _gameSettings;
  IForceCalculatorStrategy& _forceCalculatorStrategy;
  IDragInput& _dragInput;
  Engine::Handle<Engine::Transform> _ballLauncherTransform;
  View::LineView::Pool& _linePool;
  View::CirclePointView::Pool& _circlePointPool;
  Engine::Handle<View::LineView> _currentLine;
  Engine::Handle<View::CirclePointView> _circlePoint;
  Engine::Vector3 _ballVelocity;
  std::vector<Engine::Vector3> _pathPoints;
  bool _enabled = false;
  int _startedToken = 0;
  int _endedToken = 0;
  int _dragGeneration = 0;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Core::Presentation
