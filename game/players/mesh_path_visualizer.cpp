/*
 * Shows a swipe's path as a row of pooled markers, with one more for the spot where the path is
 * stopped. Drag start borrows the markers, Tick moves them along a freshly sampled path, and drag
 * end returns them. An empty marker list means that no drag is being shown, and Tick then does
 * nothing.
 */
#include "game/players/mesh_path_visualizer.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics_world.h"

namespace Core::Presentation {

using Engine::Vector3;

MeshPathVisualizer::MeshPathVisualizer(IForceCalculatorStrategy& forceCalculatorStrategy, IDragInput& dragInput,
                                       Engine::Transform& ballLauncherTransform,
                                       View::MeshPathPointView::Pool& meshPathPointPool)
    : _forceCalculatorStrategy(forceCalculatorStrategy),
      _dragInput(dragInput),
      _ballLauncherTransform(&ballLauncherTransform),
      _meshPathPointPool(meshPathPointPool) {
  // Both listeners capture this; the destructor removes them by token, so the input must outlive
  // this object.
  _startedToken = _dragInput.OnDragStarted.Add([this] { OnDragStarted(); });
  _endedToken = _dragInput.OnDragEnded.Add([this] { OnDragEnded(); });
  _pathPoints.reserve(StepCount);
}

MeshPathVisualizer::~MeshPathVisualizer() {
  _dragInput.OnDragStarted.Remove(_startedToken);
  _dragInput.OnDragEnded.Remove(_endedToken);
}

// Hits on objects with other tags do not end the path, so the scan goes on to the next segment.
bool MeshPathVisualizer::StopsThePath(const std::string& tag) {
  return tag == "Cup" || tag == "Environment" || tag == "Table";
}

void MeshPathVisualizer::OnDragStarted() {
  // A drag that began while one was shown (a lost finger-up) gives its markers back first.
  if (_impactPoint || !_meshPathPoints.empty()) OnDragEnded();
  _impactPoint = _meshPathPointPool.Spawn();
  // The list gets exactly StepCount entries, matching the indexes Tick uses. An entry whose spawn
  // gave nothing stays empty and is skipped there.
  _meshPathPoints.resize(StepCount);
  for (auto& point : _meshPathPoints) point = _meshPathPointPool.Spawn();
}

void MeshPathVisualizer::OnDragEnded() {
  if (auto* impact = _impactPoint.Get()) _meshPathPointPool.Despawn(impact);
  _impactPoint.Reset();
  for (auto& point : _meshPathPoints)
    if (auto* p = point.Get()) _meshPathPointPool.Despawn(p);
  _meshPathPoints.clear();
}

void MeshPathVisualizer::Tick() {
  if (!_dragInput.IsDuringInteraction() || _meshPathPoints.empty()) return;
  Engine::Transform* launcher = _ballLauncherTransform.Get();
  if (!launcher) return;
  if (!SampleSwipePath(_forceCalculatorStrategy, _dragInput, *launcher, StepCount, TimeBetweenSteps, _ballVelocity,
                       _pathPoints))
    return;
  View::MeshPathPointView* impact = _impactPoint.Get();
  // The path is tested segment by segment from the launcher outward, so the first stopping hit
  // wins. StepCount points form StepCount - 1 segments, hence the i + 1 bound.
  for (int i = 0; i + 1 < StepCount; ++i) {
    Engine::RaycastHit hit;
    if (Engine::Physics::Linecast(_pathPoints[static_cast<size_t>(i)], _pathPoints[static_cast<size_t>(i) + 1], hit,
                                  Engine::Physics::AllLayers) &&
        hit.collider && StopsThePath(hit.collider->gameObject()->tag())) {
      if (impact) {
        impact->transform()->SetPosition(hit.point);
        // Scaling from InitialScale rather than the current scale keeps the size from growing with
        // every tick.
        impact->transform()->SetLocalScale(impact->InitialScale * ImpactScale);
        impact->gameObject()->SetActive(true);
      }
      break;
    }
    // Reached on the last segment only if nothing stopped the path, so an impact marker left from
    // an earlier tick is hidden. With 30 points, that is i = 28.
    if (i + 2 == StepCount && impact) impact->gameObject()->SetActive(false);
  }
  // The markers follow the whole sampled path, including the part beyond an impact.
  for (int j = 0; j < StepCount; ++j)
    if (auto* point = _meshPathPoints[static_cast<size_t>(j)].Get())
      point->transform()->SetPosition(_pathPoints[static_cast<size_t>(j)]);
}

}  // namespace Core::Presentation
