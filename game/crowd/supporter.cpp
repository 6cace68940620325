/*
 * Drives a figure's animator with a chain of delayed actions: ChangePose picks a pose and has
 * ControlAnimationState schedule the next ChangePose. Start subscribes to the signals and sets the
 * chain going. A level's end breaks it, since nothing more is scheduled, and the next load starts
 * it again. The kind of the last pose decides the reactions: idle figures answer a cup entry,
 * dancing ones a win.
 */
#include "game/crowd/supporter.h"

#include "engine/animation/animator_controller.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/resources/resources.h"
#include "framework/routines/routine_manager.h"
#include "game/data/asset_reader.h"
#include "game/signals/signals.h"

namespace Core::Logic::Crowd {

using Signals::Level::LevelEndedSignal;
using Signals::Level::LevelLoadedSignal;
using Signals::Logic::BallEnteredToCupSignal;
using Vennik::RoutineManager;

// Keeps plain pointers without owning them. This must run before Start, which switches the object
// off when it has no settings.
void Supporter::Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings) {
  _signalBus = &signalBus;
  _gameSettings = &gameSettings;
}

// Searches the object first and its children second, then keeps the result. An empty handle makes
// the next call search again.
Engine::Animator* Supporter::GetAnimator() {
  if (!_animator) {
    Engine::Animator* found = GetComponent<Engine::Animator>();
    if (!found) found = GetComponentInChildren<Engine::Animator>(true);
    _animator = Engine::Handle<Engine::Animator>(found);
  }
  return _animator.Get();
}

void Supporter::Start() {
  if (!_gameSettings || !_gameSettings->SupporterCharEnabled) {
    gameObject()->SetActive(false);
    return;
  }
  // A filled list means that Start has run before; going on would subscribe each handler twice.
  if (!_signalBus || !_subscriptions.empty()) return;
  _subscriptions.push_back(_signalBus->Subscribe<LevelLoadedSignal>([this] { OnLevelLoaded(); }));
  _subscriptions.push_back(
      _signalBus->Subscribe<LevelEndedSignal>([this](const LevelEndedSignal& s) { OnLevelEnded(s); }));
  _subscriptions.push_back(_signalBus->Subscribe<BallEnteredToCupSignal>([this] { OnBallEnteredToCup(); }));
  ControlAnimationState(0.0f);
}

// The handlers capture a raw `this`, so they must leave the bus before the supporter is gone.
void Supporter::OnDestroy() {
  if (_signalBus)
    for (const auto& token : _subscriptions) _signalBus->Unsubscribe(token);
  _subscriptions.clear();
}

void Supporter::ControlAnimationState(float delay) {
  if (_isLevelEnded) return;
  // At most one change may be pending; otherwise a cup entry would leave two chains, each renewing
  // itself.
  RoutineManager::StopChildRoutine(_poseChange);
  // Pending actions hold a weak handle: a destroyed supporter is left alone.
  Engine::Handle<Supporter> self(this);
  _poseChange = RoutineManager::DoAfterGivenTime(delay, [self] {
    if (Supporter* s = self.Get(); s && !s->IsDestroyPending()) s->ChangePose();
  });
}

// The share counts choices, not time. At 0.5 the poses are evenly split, but idle ones average
// 8.75 s and dances 17.5 s, so idling fills about a third of the time.
void Supporter::ChangePose() {
  float r = Engine::Random::value();
  float next;
  if (r < _gameSettings->SupporterCharIdlePercentage) {
    _isInIdleState = true;
    PlayIdleAnimation();
    next = Engine::Random::Range(MinIdleDuration, MaxIdleDuration);
  } else {
    _isInIdleState = false;
    PlayDanceAnimation();
    next = Engine::Random::Range(MinDanceDuration, MaxDanceDuration);
  }
  ControlAnimationState(next);
}

void Supporter::PlayIdleAnimation() {
  Engine::Animator* animator = GetAnimator();
  if (!animator) return;
  // The index is set before the trigger, so the graph already has it when the trigger takes
  // effect.
  animator->SetInteger(SupporterAnimationHash::IdleAnimationIndex, Engine::Random::Range(0, TotalIdleAnimationCount));
  animator->SetTrigger(SupporterAnimationHash::Idle);
}

void Supporter::PlayDanceAnimation() {
  Engine::Animator* animator = GetAnimator();
  if (!animator) return;
  animator->SetInteger(SupporterAnimationHash::DanceAnimationIndex, Engine::Random::Range(0, TotalDanceAnimationCount));
  animator->SetTrigger(SupporterAnimationHash::Dance);
}

void Supporter::PlayCheerAnimation() {
  // A cheer waits up to 0.5 s, and the level may end in that time.
  if (_isLevelEnded) return;
  if (Engine::Animator* animator = GetAnimator()) animator->SetTrigger(SupporterAnimationHash::Cheer);
}

void Supporter::PlayGoCrazyAnimation() {
  if (Engine::Animator* animator = GetAnimator()) animator->SetTrigger(SupporterAnimationHash::GoCrazy);
}

void Supporter::OnLevelLoaded() {
  _isLevelEnded = false;
  ControlAnimationState(0.0f);
}

void Supporter::OnBallEnteredToCup() {
  if (!_isInIdleState) return;
  Engine::Handle<Supporter> self(this);
  RoutineManager::DoAfterGivenTime(Engine::Random::Range(0.0f, MaxCheerDelay), [self] {
    if (Supporter* s = self.Get(); s && !s->IsDestroyPending()) s->PlayCheerAnimation();
  });
  // At least 1 s, so the new pose follows the cheer, which starts within 0.5 s.
  ControlAnimationState(Engine::Random::Range(MinPoseAfterCheer, MaxPoseAfterCheer));
}

void Supporter::OnLevelEnded(const LevelEndedSignal& signal) {
  // The pending pose change is not stopped. It still plays once, and its attempt to schedule
  // another is then refused.
  _isLevelEnded = true;
  if (!signal.IsSuccessful || _isInIdleState) return;
  Engine::Handle<Supporter> self(this);
  RoutineManager::DoAfterGivenTime(Engine::Random::Range(MinGoCrazyDelay, MaxGoCrazyDelay), [self] {
    if (Supporter* s = self.Get(); s && !s->IsDestroyPending()) s->PlayGoCrazyAnimation();
  });
}

}  // namespace Core::Logic::Crowd

namespace Core::Logic::Crowd {

std::vector<SupporterPlace> LoadCrowd(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  Data::AssetReader r(asset.Root());
  std::vector<SupporterPlace> places;
  for (const auto& item : r.Items("Supporters", true)) {
    Data::AssetReader s(item);
    places.push_back({s.NonEmptyText("Name"), s.Vector("Position"), s.Float("Heading")});
    s.Finish();
  }
  r.Finish();
  return places;
}

Supporter* BuildSupporter(const SupporterPlace& place, Engine::Transform* parent) {
  Engine::GameObject* go = Engine::GameObject::Create(place.Name, parent);
  // Position and heading are world values, whatever the parent's own pose.
  go->transform()->SetPosition(place.Position);
  go->transform()->SetEulerAngles({0, place.Heading, 0});
  go->AddComponent<Engine::Animator>(Engine::AnimatorController::Load(Supporter::AnimatorGraphPath));
  return go->AddComponent<Supporter>();
}

}  // namespace Core::Logic::Crowd
