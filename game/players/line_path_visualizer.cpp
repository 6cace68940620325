/*
 * Previews a swipe as a line plus a table marker, both borrowed from pools for one drag. Drag
 * start spawns them hidden, FixedTick recomputes the path and rewrites the line during the
 * interaction, and drag end returns them. Listeners are registered only when the input type
 * matches at construction, so otherwise the object stays idle. SampleSwipePath does the shared
 * calculation and keeps no state of its own.
 */
#include "game/players/line_path_visualizer.h"

#include "engine/core/game_object.h"
#include "engine/core/tags_layers.h"
#include "engine/physics/physics_world.h"
#include "engine/rendering/line_renderer.h"
#include "framework/math/physics_extension_methods.h"
#include "framework/routines/routine_manager.h"

namespace Core::Presentation {

using Engine::Vector3;

bool SampleSwipePath(IForceCalculatorStrategy& forceCalculatorStrategy, const IDragInput& dragInput,
                     const Engine::Transform& launcher, int stepCount, float timeBetweenSteps, Vector3& velocity,
                     std::vector<Vector3>& points) {
  // The swipe is the screen vector from the drag's start to its current position, and the
  // launcher's forward gives the direction it is applied to.
  velocity = forceCalculatorStrategy.GetForce(
      launcher.forward(), dragInput.DragCurrentScreenPosition() - dragInput.DragStartScreenPosition());
  if (!velocity.IsFinite()) return false;
  Vennik::Extensions::PhysicsExtensionMethods::Get3DTrajectoryPoints(points, launcher.position(), velocity, stepCount,
                                                                     timeBetweenSteps);
  // Callers index the points up to stepCount - 1, so a shorter path is reported as failure instead
  // of being read past its end.
  return points.size() >= static_cast<size_t>(stepCount);
}

LinePathVisualizer::LinePathVisualizer(Data::GameSettings& gameSettings,
                                       IForceCalculatorStrategy& forceCalculatorStrategy, IDragInput& dragInput,
                                       Engine::Transform& ballLauncherTransform, View::LineView::Pool& linePool,
                                       View::CirclePointView::Pool& circlePointPool)
    : _gameSettings(gameSettings),
      _forceCalculatorStrategy(forceCalculatorStrategy),
      _dragInput(dragInput),
      _ballLauncherTransform(&ballLauncherTransform),
      _linePool(linePool),
      _circlePointPool(circlePointPool) {
  // The input type is read once: the preview and the strategy it mirrors are chosen together.
  _enabled = _gameSettings.InputType == PreviewInputType;
  if (!_enabled) return;
  // The listeners capture this, so the destructor must remove them while the input still exists;
  // the input has to outlive this object.
  _startedToken = _dragInput.OnDragStarted.Add([this] { OnDragStarted(); });
  _endedToken = _dragInput.OnDragEnded.Add([this] { OnDragEnded(); });
  _pathPoints.reserve(StepCount);
}

LinePathVisualizer::~LinePathVisualizer() {
  if (!_enabled) return;
  _dragInput.OnDragStarted.Remove(_startedToken);
  _dragInput.OnDragEnded.Remove(_endedToken);
}

Engine::LineRenderer* LinePathVisualizer::CurrentLineRenderer() const {
  View::LineView* line = _currentLine.Get();
  if (!line) return nullptr;
  auto* renderer = line->gameObject()->GetComponent<Engine::LineRenderer>();
  // A pooled line without a renderer gets one on first use, and later calls find that same
  // component.
  return renderer ? renderer : line->gameObject()->AddComponent<Engine::LineRenderer>();
}

void LinePathVisualizer::OnDragStarted() {
  // A drag that began while one was shown (a lost finger-up) gives its views back first.
  if (_currentLine || _circlePoint) OnDragEnded();
  View::CirclePointView* marker = _circlePointPool.Spawn();
  if (marker) marker->gameObject()->SetActive(false);
  _circlePoint = marker;
  View::LineView* line = _linePool.Spawn();
  if (line) line->gameObject()->SetActive(false);
  _currentLine = line;
  int generation = ++_dragGeneration;
  Engine::Handle<View::LineView> shown(line);
  // The callback can outlive both the drag and this object. The weak pointer is tested first
  // because reading _dragGeneration needs a living this; the generation then drops a line whose
  // drag has ended.
  Vennik::RoutineManager::DoAfterFixedStep([this, generation, shown, alive = std::weak_ptr<int>(_alive)] {
    if (alive.expired() || generation != _dragGeneration) return;
    if (auto* l = shown.Get()) l->gameObject()->SetActive(true);
  });
}

void LinePathVisualizer::OnDragEnded() {
  // Outdates a pending show, which could otherwise activate the line after it went back to the
  // pool.
  ++_dragGeneration;
  if (auto* marker = _circlePoint.Get()) {
    marker->gameObject()->SetActive(false);
    _circlePointPool.Despawn(marker);
  }
  _circlePoint.Reset();
  if (_currentLine) {
    // The points are wiped before the line is returned, so its next use does not start with the
    // old path.
    if (auto* renderer = CurrentLineRenderer()) renderer->SetPositionCount(0);
    _linePool.Despawn(_currentLine.Get());
  }
  _currentLine.Reset();
}

void LinePathVisualizer::FixedTick() {
  if (!_enabled || !_dragInput.IsDuringInteraction()) return;
  Engine::Transform* launcher = _ballLauncherTransform.Get();
  if (!launcher) return;
  if (!SampleSwipePath(_forceCalculatorStrategy, _dragInput, *launcher, StepCount, TimeBetweenSteps, _ballVelocity,
                       _pathPoints))
    return;
  Engine::LineRenderer* line = CurrentLineRenderer();
  if (!line) return;
  // Room is made for the full path first and cut down below if the path ends early.
  line->SetPositionCount(StepCount);
  int tableMask = Engine::LayerMask::GetMask({"Table"});
  for (int i = 0; i < StepCount; ++i) {
    const Vector3& p = _pathPoints[static_cast<size_t>(i)];
    // Point 0 sets the launch height, and i > 0 keeps the index i - 1 valid. If point 0 is at
    // height 1.0, point 11 at 1.05 and point 12 at 0.9, the line keeps the 12 points 0 to 11, and
    // the stretch from 11 to 12 is tested against the table.
    if (i > 0 && _pathPoints[0].y > p.y) {
      line->SetPositionCount(i);
      Engine::RaycastHit hit;
      if (Engine::Physics::Linecast(_pathPoints[static_cast<size_t>(i) - 1], p, hit, tableMask)) {
        if (auto* marker = _circlePoint.Get()) {
          // The lift keeps the marker just above the surface it marks.
          marker->transform()->SetPosition(hit.point + Vector3::up() * MarkerLift);
          marker->gameObject()->SetActive(true);
        }
      }
      break;
    }
    line->SetPosition(i, p);
  }
}

}  // namespace Core::Presentation
