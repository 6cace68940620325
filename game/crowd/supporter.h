#pragma once
// A supporter figure by the table: a random cycle of idle poses and dances while a level runs,
// a cheer from idle supporters when a ball lands in a cup, and a crazy dance from dancing ones
// when the player wins. Frozen in its last pose from a level's end until the next level load.

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/di/di_container.h"
#include "engine/di/signal_bus.h"
#include "engine/routines/routine.h"
#include "game/data/game_settings.h"

namespace Signals::Level {
struct LevelEndedSignal;
}

namespace Core::Logic::Crowd {

struct SupporterAnimationHash {
  static constexpr int32_t Idle = Engine::StringToHash("Idle");
  static constexpr int32_t IdleAnimationIndex = Engine::StringToHash("IdleAnimIndex");
  static constexpr int32_t Dance = Engine::StringToHash("Dance");
  static constexpr int32_t DanceAnimationIndex = Engine::StringToHash("DanceAnimIndex");
  static constexpr int32_t Cheer = Engine::StringToHash("Cheer");
  static constexpr int32_t GoCrazy = Engine::StringToHash("GoCrazy");
};

class Supporter : public Engine::Component, public Engine::Injectable<Supporter> {
 public:
  static constexpr const char* AnimatorGraphPath = "Animations/Supporter";
  static constexpr int TotalIdleAnimationCount = 5;
  static constexpr int TotalDanceAnimationCount = 4;
  static constexpr float MinIdleDuration = 7.5f, MaxIdleDuration = 10.0f;
  static constexpr float MinDanceDuration = 15.0f, MaxDanceDuration = 20.0f;
  static constexpr float MaxCheerDelay = 0.5f;
  static constexpr float MinPoseAfterCheer = 1.0f, MaxPoseAfterCheer = 2.0f;
  static constexpr float MinGoCrazyDelay = 1.0f, MaxGoCrazyDelay = 2.0f;

  void Construct(Engine::SignalBus& signalBus, Data::GameSettings& gameSettings);

  // Schedules the next pose change after `delay` real seconds, replacing a pending one; nothing
  // once the level has ended.
  void ControlAnimationState(float delay);
  void PlayIdleAnimation();
  void PlayDanceAnimation();
  void PlayCheerAnimation();
  void PlayGoCrazyAnimation();

  bool IsInIdleState() const { return _isInIdleState; }
  bool IsLevelEnded() const { return _isLevelEnded; }

  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Animator* GetAnimator();
  void ChangePose();
  void OnLevelLoaded();
  void OnLevelEnded(const Signals::Level::LevelEndedSignal& signal);
  void OnBallEnteredToCup();

  Engine::SignalBus* _signalBus = nullptr;
  Data::GameSettings* _gameSettings = nullptr;
  Engine::Handle<Engine::Animator> _animator;
  bool _isLevelEnded = false;
  bool _isInIdleState = false;
  Engine::RoutineHandle _poseChange;
  std::vector<Engine::SignalSubscription> _subscriptions;
};

}  // namespace Core::Logic::Crowd

namespace Core::Logic::Crowd {

// The authored places of the supporter figures (data/Environment/Crowd.json).
struct SupporterPlace {
  std::string Name;
  Engine::Vector3 Position;
  float Heading = 0;  // degrees from +z toward +x
};
// Throws Engine::DataError naming the file and the member.
std::vector<SupporterPlace> LoadCrowd(const std::string& path = "Environment/Crowd");
// One supporter figure with its animator graph, at its place; the scene's context injects it.
Supporter* BuildSupporter(const SupporterPlace& place, Engine::Transform* parent = nullptr);

}  // namespace Core::Logic::Crowd
