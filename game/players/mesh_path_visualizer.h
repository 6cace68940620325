#pragma once
// The point form of the trajectory preview: while the finger moves, 25 pooled markers along the
// path the ball would take and a marker twice their size where the path first meets a cup, the
// environment or the table. The game draws the line form; this one is not bound.

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/di/deps.h"
#include "game/data/binding_ids.h"
#include "game/players/line_path_visualizer.h"
#include "game/presentation/presentation_pool_views.h"
#include "game/throwing/throwing_interfaces.h"

namespace Core::Presentation {

class MeshPathVisualizer : public IPathVisualizer {
 public:
  static constexpr int StepCount = 25;
  static constexpr float TimeBetweenSteps = 0.1f;
  static constexpr float ImpactScale = 2.0f;

  using Inject = Engine::Deps<IForceCalculatorStrategy, IDragInput,
                              Engine::WithId<Engine::Transform, Data::BindingIds::BallLauncherTransform>,
                              View::MeshPathPointView::Pool>;
  MeshPathVisualizer(IForceCalculatorStrategy& forceCalculatorStrategy, IDragInput& dragInput,
                     Engine::Transform& ballLauncherTransform, View::MeshPathPointView::Pool& meshPathPointPool);
  ~MeshPathVisualizer() override;
  MeshPathVisualizer(const MeshPathVisualizer&) = delete;
  MeshPathVisualizer& operator=(const MeshPathVisualizer&) = delete;

  void Initialize() override {}
  void Tick() override;

  View::MeshPathPointView* ImpactPoint() const { return _impactPoint.Get(); }
  const std::vector<Engine::Handle<View::MeshPathPointView>>& MeshPathPoints() const { return _meshPathPoints; }
  Engine::Vector3 BallVelocity() const { return _ballVelocity; }

  // Whether a collider with this tag stops the path.
  static bool StopsThePath(const std::string& tag);

 private:
  void OnDragStarted();
  void OnDragEnded();

  IForceCalculatorStrategy& _forceCalculatorStrategy;
  IDragInput& _dragInput;
  Engine::Handle<Engine::Transform> _ballLauncherTransform;
  View::MeshPathPointView::Pool& _meshPathPointPool;
  Engine::Vector3 _ballVelocity;
  std::vector<Engine::Vector3> _pathPoints;
  Engine::Handle<View::MeshPathPointView> _impactPoint;
  std::vector<Engine::Handle<View::MeshPathPointView>> _meshPathPoints;
  int _startedToken = 0;
  int _endedToken = 0;
};

}  // namespace Core::Presentation
