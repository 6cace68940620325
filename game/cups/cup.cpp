/*
 * Takes a cup from its start to its collection. A ball's touch shakes it; a ball's entry marks it
 * collected, fires the signals, hides the ball and hands over to the CollectOperation of its kind.
 * The default one splashes, flashes and destroys the cup, while the bonus one plays coins, shrinks
 * and can be collected again. Two kinds run a routine that moves a part back and forth and can
 * tell whether a coming span falls within one hold. Another stays hidden until its linked cup is
 * entered. Derived hooks call the base hook first, and delayed steps look the cup up through a
 * handle.
 */
#include "game/cups/cup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/tween/tween.h"
#include "framework/routines/routine_manager.h"
#include "framework/vibration/vibration.h"
#include "game/ball/ball.h"
#include "game/cups/rack.h"
#include "game/signals/signals.h"

using namespace Signals::Logic;
using Vennik::RoutineManager;

namespace {

// The remainder from fmod keeps the sign of its input, so a negative one is lifted by a full turn:
// 450 gives 90, and -90 gives 270.
float Wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  return r < 0.0f ? r + 360.0f : r;
}

// Tries the collider's own object before its parents, since the tagged collider may be a part
// below the ball. The result can be null; HandleBallEntry then still counts the entry and sends an
// empty ball handle.
Ball* BallOf(Engine::Collider& collider) {
  if (auto* ball = collider.GetComponent<Ball>()) return ball;
  return collider.gameObject() ? collider.gameObject()->GetComponentInParent<Ball>(true) : nullptr;
}

}  // namespace

// ---- cup -------------------------------------------------------------------------------------

void Cup::Construct(Engine::SignalBus& signalBus, Core::View::SplashParticleView::Pool& splashParticlePool) {
  SignalBus = &signalBus;
  SplashParticlePool = &splashParticlePool;
}

void Cup::SetParts(Engine::MeshRenderer* bodyMeshRenderer, Engine::MeshFilter* bodyMeshFilter,
                   Engine::Transform* splashContainer) {
  _bodyMeshRenderer = Engine::Handle<Engine::MeshRenderer>(bodyMeshRenderer);
  _bodyMeshFilter = Engine::Handle<Engine::MeshFilter>(bodyMeshFilter);
  _splashContainer = Engine::Handle<Engine::Transform>(splashContainer);
}

void Cup::Start() { OnStartHook(); }
void Cup::OnDestroy() { OnTeardownHook(); }

void Cup::OnStartHook() {
  // The rack's aim pivots are placed before the cup notes its pose.
  // A cup riding a group finds its rack's aim one level further up.
  for (Engine::Transform* up = transform()->parent(); up; up = up->parent())
    if (auto* aim = up->GetComponent<Core::Cups::RackAim>()) {
      // The nearest aim above the cup is the one that counts, so the search ends with it.
      aim->Apply();
      break;
    }
  if (SignalBus && !_subscribed) {
    _threwSubscription = SignalBus->Subscribe<BallThrewSignal>([this](const BallThrewSignal&) { OnBallThrew(); });
    _subscribed = true;
  }
  // This is the rest pose for everything later: a shake returns to the rotation, and the
  // collection steps work out their scales from InitialScale.
  InitialScale = transform()->localScale();
  InitialRotation = transform()->eulerAngles();
}

// The handler captures a raw `this`, so it must leave the bus before the cup is gone. With the
// flag cleared, a second call does nothing more.
void Cup::OnTeardownHook() {
  if (SignalBus && _subscribed) SignalBus->Unsubscribe(_threwSubscription);
  _subscribed = false;
}

// Each throw starts clean: only a contact made after it can cost the entry its perfect signal in
// HandleBallEntry.
void Cup::OnBallThrew() { IsCollidedWithBall = false; }

void Cup::OnCollisionEnter(const Engine::Collision& collision) {
  Engine::GameObject* other = collision.gameObject();
  if (!other || !other->CompareTag(BallTag)) return;
  // Without a contact point the normal is taken as up, which gives the shake a tilt of zero.
  HandleBodyContact(collision.contactCount() > 0 ? collision.contacts[0].normal : Engine::Vector3::up());
}

void Cup::HandleBodyContact(Engine::Vector3 contactNormal) {
  IsCollidedWithBall = true;
  PlayShakeAnimation(contactNormal);
}

// IsCollected is set before any signal goes out, so a second ball, or a handler that leads back
// here, is turned away. The order of the signals is fixed: perfect, bounce, entered. The perfect
// one needs a cup body untouched since the last throw; the bounce one needs a ball that has met
// the ground.
void Cup::HandleBallEntry(Engine::Collider& collider) {
  if (IsCollected || !collider.gameObject() || !collider.gameObject()->CompareTag(BallTag)) return;
  Vennik::Vibration::VibrateShort(8);
  IsCollected = true;
  Ball* ball = BallOf(collider);
  Engine::Handle<Cup> self(this);
  Engine::Handle<Ball> ballHandle(ball);
  if (SignalBus) {
    if (!IsCollidedWithBall) SignalBus->Fire(BallPerfectCollectSignal(self));
    if (ball && ball->IsCollidedWithGround) SignalBus->Fire(BounceShotOccuredSignal(ballHandle, self));
    SignalBus->Fire(BallEnteredToCupSignal(ballHandle, self));
  }
  // A handler may have taken the ball back already.
  if (Ball* b = ballHandle.Get()) b->gameObject()->SetActive(false);
  // The signal handlers have all run by now and one of them may have destroyed the cup, so the
  // action holds a handle and checks it before it calls the kind's own CollectOperation.
  RoutineManager::DoAfterGivenTime(0.0f, [self] {
    Cup* cup = self.Get();
    if (cup && !cup->IsDestroyPending()) cup->CollectOperation();
  });
}

void Cup::ChangeMaterial(std::shared_ptr<Engine::Material> material, std::shared_ptr<Engine::Material> copyMaterial) {
  if (auto* r = _bodyMeshRenderer.Get()) r->SetSharedMaterial(std::move(material));
  _bodyCopyMaterial = std::move(copyMaterial);
}

void Cup::ChangeMesh(std::shared_ptr<Engine::Mesh> mesh) {
  if (auto* f = _bodyMeshFilter.Get()) f->SetSharedMesh(std::move(mesh));
}

// Tilts the cup by a hundredth of the rotation that takes up to the contact normal, then eases it
// back. A normal along +x is a turn of -90 about z, which wraps to 270 and gives a tilt target of
// 2.7 degrees.
void Cup::PlayShakeAnimation(Engine::Vector3 contactNormal) {
  Engine::Transform* t = transform();
  // Only the last shake, whose tweens target the object itself: the collection's scale and
  // colour tweens on the transform go on.
  Engine::Tweens::Complete(gameObject(), true);
  Engine::Vector3 n = contactNormal.magnitude() > 0.00001f ? contactNormal.normalized() : Engine::Vector3::zero();
  Engine::Vector3 r = Engine::Quaternion::FromToRotation(Engine::Vector3::up(), n).eulerAngles();
  r = {Wrap360(r.x), Wrap360(r.y), Wrap360(r.z)};
  // Starting from the noted rotation keeps shakes in quick succession from adding up.
  t->SetEulerAngles(InitialRotation);
  Engine::Handle<Cup> self(this);
  Engine::Vector3 initial = InitialRotation;
  Engine::Tweens::Group()
      .Append(Engine::Tweens::Rotate(t, r * 0.01f, 0.15f))
      .Append(Engine::Tweens::Rotate(t, initial, 0.275f).SetEase(Engine::Ease::OutBack))
      .SetTarget(gameObject())
      .OnComplete([self, initial] {
        if (Cup* cup = self.Get()) cup->transform()->SetEulerAngles(initial);
      });
}

// ---- default ---------------------------------------------------------------------------------

void DefaultCup::CollectOperation() {
  // The steps follow one another: splash and flash at once, growth at 0.25 s, turn and shrink at
  // 0.35 s, and the end of the cup at about 0.75 s. Each callback looks the cup up again, because
  // it can be destroyed between any two of them.
  Engine::Handle<DefaultCup> self(this);
  if (SplashParticlePool) {
    if (auto* splash = SplashParticlePool->Spawn()) {
      if (Engine::Transform* container = SplashContainer()) {
        splash->transform()->SetParent(container, false);
        splash->transform()->SetLocalPosition(Engine::Vector3::zero());
      } else {
        splash->transform()->SetPosition(transform()->position());
      }
      // Released from the container once it is placed, so the cup's growth, turn and shrinking do
      // not carry the splash along.
      splash->transform()->SetParent(nullptr, true);
      _splash = Engine::Handle<Core::View::SplashParticleView>(splash);
      // Should the cup be destroyed before its collection ends, the splash still goes back. The
      // pool's group lives as long as the pool's scene, so it tells whether the pool is there.
      _splashReturned = std::make_shared<bool>(false);
      Engine::Handle<Core::View::SplashParticleView> splashHandle(splash);
      Engine::Handle<Engine::Transform> group(SplashParticlePool->Group());
      auto* pool = SplashParticlePool;
      // Two paths can return the splash, this timer and the last step of the collection. They
      // share one flag, and the first to arrive sets it. Without the flag the later one could
      // despawn a view that the pool has already handed out again.
      RoutineManager::DoAfterGivenTime(SplashReturnDelay, [splashHandle, group, pool, returned = _splashReturned] {
        if (*returned || !group) return;
        auto* view = splashHandle.Get();
        if (!view || view->IsDestroyPending()) return;
        *returned = true;
        pool->Despawn(view);
      });
    }
  }

  if (Engine::MeshRenderer* renderer = BodyMeshRenderer()) {
    std::shared_ptr<Engine::Material> own = renderer->material();
    if (own) {
      Engine::Color start = own->GetColor(EmissionColor);
      std::weak_ptr<Engine::Material> weak = own;
      // The tween's getter and setter both work on this number, so they share its ownership and it
      // lives as long as they do.
      auto value = std::make_shared<float>(0.0f);
      // The value runs from 0 to 1 in 0.175 s and back in the second loop, so the emission reaches
      // white and is at its start colour again after 0.35 s. The weak pointer keeps the tween from
      // holding on to the material.
      Engine::Tweens::To<float>(
          transform(), [value] { return *value; },
          [value, weak, start](float v) {
            *value = v;
            if (auto m = weak.lock()) m->SetColor(EmissionColor, Engine::Color::Lerp(start, Engine::Color::white(), v));
          },
          1.0f, 0.175f)
          .SetLoops(2, Engine::LoopType::Yoyo);
    }
  }

  RoutineManager::DoAfterGivenTime(0.25f, [self] {
    DefaultCup* cup = self.Get();
    if (!cup || cup->IsDestroyPending()) return;
    Engine::Vector3 s = cup->InitialScale;
    Engine::Tweens::Scale(cup->transform(), Engine::Vector3{s.x, s.y * 1.5f, s.z * 1.5f}, 0.1f).OnComplete([self] {
      DefaultCup* c = self.Get();
      if (!c || c->IsDestroyPending()) return;
      Engine::Vector3 spin = c->InitialRotation;
      spin.y = 540.0f;
      Engine::Tweens::Rotate(c->transform(), spin, 0.4f);
      Engine::Tweens::Scale(c->transform(), 0.1f, 0.4f).OnComplete([self] {
        DefaultCup* d = self.Get();
        if (!d || d->IsDestroyPending()) return;
        if (auto* splash = d->_splash.Get();
            splash && d->SplashParticlePool && d->_splashReturned && !*d->_splashReturned) {
          *d->_splashReturned = true;
          d->SplashParticlePool->Despawn(splash);
        }
        d->_splash.Reset();
        Engine::Destroy(d->gameObject());
      });
    });
  });
}

// ---- bonus -----------------------------------------------------------------------------------

void BonusCup::OnStartHook() {
  Cup::OnStartHook();
  if (SignalBus && !_missedSubscription.valid())
    _missedSubscription = SignalBus->Subscribe<BallMissedSignal>([this](const BallMissedSignal&) { OnBallMissed(); });
  // The authored size and burst are noted once, before any entry changes them. CollectOperation
  // writes scaled values into the effect, and scaling those again would compound from one entry to
  // the next.
  if (auto* effect = _coinEffect.Get()) {
    _coinEffectInitialCurve = effect->main().startSize;
    if (effect->emission().burstCount() > 0) _initialBurstCount = effect->emission().GetBurst(0).count.constant();
  }
}

void BonusCup::OnTeardownHook() {
  Cup::OnTeardownHook();
  if (SignalBus && _missedSubscription.valid()) SignalBus->Unsubscribe(_missedSubscription);
  _missedSubscription = {};
}

void BonusCup::OnBallMissed() {
  ScaleUp();
  Engine::Debug::Log("Ball Missed");
}

// A miss brings the cup back to its largest scale in one go, while entries take it down step by
// step.
void BonusCup::ScaleUp() { Engine::Tweens::Scale(transform(), _maxScale, 0.35f); }

// Takes off a quarter of the range between the two limits and stops at the lower one. With limits
// of 0.6 and 1.0, say, the steps are 1.0, 0.9, 0.8, 0.7 and 0.6. It counts from the live scale, so
// a tween still under way shifts the result.
void BonusCup::ScaleDown() {
  float current = transform()->localScale().x;
  float next = std::max(_minScale, current - (_maxScale - _minScale) * 0.25f);
  Engine::Tweens::Scale(transform(), next, 0.35f).SetEase(Engine::Ease::InBack);
}

// Leaves the cup in place. The scale is read before ScaleDown begins, so the effect fits the cup
// as the ball found it. Particle size follows the scale, while the burst grows as the cup shrinks:
// at half of _maxScale it is doubled.
void BonusCup::CollectOperation() {
  float current = transform()->localScale().x;
  if (auto* effect = _coinEffect.Get()) {
    float s = InitialScale.x != 0.0f ? current / InitialScale.x : 1.0f;
    effect->main().startSize =
        Engine::MinMaxCurve(_coinEffectInitialCurve.constantMin * s, _coinEffectInitialCurve.constantMax * s);
    if (effect->emission().burstCount() > 0 && current > 0.0f) {
      auto burst = effect->emission().GetBurst(0);
      burst.count = Engine::MinMaxCurve(_initialBurstCount * (_maxScale / current));
      effect->emission().SetBurst(0, burst);
    }
    effect->Stop();
    effect->Play();
  }
  ScaleDown();
  Engine::Handle<BonusCup> self(this);
  // HandleBallEntry refuses balls until the first flag clears. The half second outlasts the 0.35 s
  // shrink started above.
  RoutineManager::DoAfterGivenTime(0.5f, [self] {
    if (BonusCup* cup = self.Get()) {
      cup->IsCollected = false;
      cup->IsCollidedWithBall = false;
    }
  });
}

// ---- blocker ---------------------------------------------------------------------------------

namespace {

float RealNow() { return Engine::Time::unscaledTime(); }
// Turns a wait on the game clock into real time: at a time scale of 0.5, 2 game seconds take 4
// real ones. With the clock stopped the wait has no end, hence infinity.
float RealSeconds(float gameSeconds) {
  float scale = Engine::Time::timeScale();
  return scale > 0.0f ? gameSeconds / scale : std::numeric_limits<float>::infinity();
}

// A routine that alternates two states: each turn runs `move` real seconds, then the state holds
// until the turn's wait ends. Whether [from, to] (real, absolute) lies wholly inside one hold of
// the wanted state. `start`: when the current turn (or the delay before the first) began.
struct Alternation {
  float start;
  bool delaying;
  float delay;
  bool state;             // the state the current (or first) turn moves to
  bool stateBeforeFirst;  // what holds during the delay
  float move;
  float holdFalse;  // real seconds from a turn's start to the next turn, by the state moved to
  float holdTrue;
  // Suppose a turn to false starts at 10, with a move of 0.5, holdFalse 1.5 and holdTrue 2.5. The
  // next turn starts at 11.5, and true holds from 12 to 14. A span from 12.2 to 12.8 passes; one
  // from 11.8 to 12.8 fails, because the move is still under way.
  bool Holds(bool wanted, float from, float to) const {
    float t = start;
    bool s = state;
    // The delay is a hold of its own. A span that reaches from it into the first turn fits neither
    // and gives false.
    if (delaying) {
      if (stateBeforeFirst == wanted && from >= t && to <= t + delay) return true;
      t += delay;
    }
    // The limit ends the loop when both holds are zero and `t` stands still. An infinite hold ends
    // it too, since `t` then passes `to`.
    for (int turn = 0; turn < 64 && t <= to; ++turn) {
      float next = t + std::max(s ? holdTrue : holdFalse, 0.0f);
      // Held from the end of the move to the next turn; a next turn toward the same state keeps it.
      if (s == wanted && from >= t + move && to <= next) return true;
      t = next;
      s = !s;
    }
    return false;
  }
};

}  // namespace

// Both arguments are real seconds ahead of now. Without a running routine the lid does not count
// as open. Each hold includes the turning time, because RotateRoutine waits for the duration plus
// the rest time.
bool BlockerCup::OpenThrough(float from, float to) const {
  if (!_running) return false;
  float now = RealNow();
  // The first turn moves to "at top" only when _isAtTop already is; the lid starts closed.
  Alternation a{_phaseStartedAt,
                _delaying,
                _config.delay,
                _isAtTop,
                false,
                _config.duration,
                RealSeconds(_config.duration + _config.waitTimeAtBottom),
                RealSeconds(_config.duration + _config.waitTimeAtTop)};
  return a.Holds(true, now + from, now + to);
}

// The two holds differ just as the waits in ToggleRoutine do: the way out takes waitTimeAtBottom
// from the start of the move, and the way back adds moveDuration. With a move of 0.5, 2 at the
// bottom and 1 at the top, a way out begun at 10 gives rest from 12.5 to 13.5.
bool TimeToggleCup::AtRestThrough(float from, float to) const {
  if (!_running) return true;  // never moved: it stands where it was built
  float now = RealNow();
  // The state here is "at the first place": a turn with _isAtBottom set moves back up.
  Alternation a{_phaseStartedAt,
                _delaying,
                _config.delay,
                _isAtBottom,
                true,
                _config.moveDuration,
                RealSeconds(_config.waitTimeAtBottom),
                RealSeconds(_config.moveDuration + _config.waitTimeAtTop)};
  return a.Holds(true, now + from, now + to);
}

// Call this while the lid is closed, because the angles it has now become the closed pose from
// which each turn is worked out.
void BlockerCup::SetBlocker(Engine::Transform* blocker) {
  _blocker = Engine::Handle<Engine::Transform>(blocker);
  if (blocker) _closedEuler = blocker->localEulerAngles();
}

// Each enabling begins again with the delay, but _isAtTop keeps its value, so the first turn may
// be the one that opens the lid.
void BlockerCup::OnEnable() {
  _rotateRoutine = RoutineManager::StartChildRoutine(RotateRoutine(Engine::Handle<BlockerCup>(this)));
}

void BlockerCup::OnDisable() {
  // A stopped routine does not get to its own last line, so the flag is cleared here.
  _running = false;
  RoutineManager::StopChildRoutine(_rotateRoutine);
  _rotateRoutine = {};
}

// Takes a handle because the cup can be destroyed while the routine is suspended, so the handle is
// checked after each wait. The delay runs on real time, but the wait of each turn runs on the game
// clock; OpenThrough converts only the latter.
Engine::Routine BlockerCup::RotateRoutine(Engine::Handle<BlockerCup> cup) {
  if (!cup) co_return;
  cup->_running = true;
  cup->_delaying = true;
  cup->_phaseStartedAt = RealNow();
  Engine::WaitForSecondsRealtime delay{cup->_config.delay};
  co_yield delay;
  while (cup && !cup->IsDestroyPending() && cup->gameObject()->activeInHierarchy()) {
    BlockerCup* c = cup.Get();
    c->_delaying = false;
    c->_phaseStartedAt = RealNow();
    if (Engine::Transform* blocker = c->_blocker.Get()) {
      // From the closed pose, not from the angles read back: a turn of 180 about x reads back as
      // 180 about y and z, and a target built on those would be the pose it already has.
      Engine::Vector3 e = c->_closedEuler;
      e.x = c->_isAtTop ? 180.0f : 0.0f;
      Engine::Tweens::LocalRotate(blocker, e, c->_config.duration);
    }
    Engine::WaitForSeconds wait{c->_config.duration +
                                (c->_isAtTop ? c->_config.waitTimeAtTop : c->_config.waitTimeAtBottom)};
    co_yield wait;
    // Flipped only after the wait, so during a turn _isAtTop names the state that the turn moves
    // to. OpenThrough relies on this reading.
    if (BlockerCup* after = cup.Get()) after->_isAtTop = !after->_isAtTop;
  }
  if (BlockerCup* after = cup.Get()) after->_running = false;
}

// ---- time toggle -----------------------------------------------------------------------------

void TimeToggleCup::OnStartHook() {
  DefaultCup::OnStartHook();
  if (Engine::Transform* main = _main.Get()) _initialPosition = main->localPosition();
  // Started last, since the routine measures its moves from _initialPosition.
  _toggleRoutine = RoutineManager::StartChildRoutine(ToggleRoutine(Engine::Handle<TimeToggleCup>(this)));
}

void TimeToggleCup::OnTeardownHook() {
  DefaultCup::OnTeardownHook();
  _running = false;
  RoutineManager::StopChildRoutine(_toggleRoutine);
  _toggleRoutine = {};
}

// Follows the pattern of RotateRoutine, with _isAtBottom set during the way back. Both targets are
// built on _initialPosition and not on the present position, so repeated trips do not drift.
Engine::Routine TimeToggleCup::ToggleRoutine(Engine::Handle<TimeToggleCup> cup) {
  if (!cup) co_return;
  cup->_running = true;
  cup->_delaying = true;
  cup->_phaseStartedAt = RealNow();
  Engine::WaitForSecondsRealtime delay{cup->_config.delay};
  co_yield delay;
  while (cup && !cup->IsDestroyPending() && cup->gameObject()->activeInHierarchy()) {
    TimeToggleCup* c = cup.Get();
    c->_delaying = false;
    c->_phaseStartedAt = RealNow();
    float wait = 0.0f;
    if (Engine::Transform* main = c->_main.Get()) {
      if (c->_isAtBottom) {
        Engine::Tweens::LocalMove(main, c->_initialPosition, c->_config.moveDuration);
        wait = c->_config.moveDuration + c->_config.waitTimeAtTop;
      } else {
        Engine::Tweens::LocalMove(main, c->_initialPosition + c->_config.toggleRelativePosition,
                                  c->_config.moveDuration);
        wait = c->_config.waitTimeAtBottom;
      }
    }
    Engine::WaitForSeconds w{wait};
    co_yield w;
    if (TimeToggleCup* after = cup.Get()) after->_isAtBottom = !after->_isAtBottom;
  }
  if (TimeToggleCup* after = cup.Get()) after->_running = false;
}

// ---- linked ----------------------------------------------------------------------------------

void LinkedCup::OnStartHook() {
  DefaultCup::OnStartHook();
  if (SignalBus && !_subscribed) {
    _enteredSubscription = SignalBus->Subscribe<BallEnteredToCupSignal>(
        [this](const BallEnteredToCupSignal& signal) { OnBallEnteredToCup(signal); });
    _subscribed = true;
  }
  // The scale has to be noted before Close sets it to zero; otherwise Open would have nothing to
  // restore.
  if (Engine::Transform* main = _main.Get()) _initialMainScale = main->localScale();
  Close();
}

// This subscription ends when the cup is disabled, not in the teardown hook. The flag keeps it
// from being removed twice.
void LinkedCup::OnDisable() {
  if (SignalBus && _subscribed) SignalBus->Unsubscribe(_enteredSubscription);
  _subscribed = false;
}

void LinkedCup::Close() {
  if (Engine::Transform* main = _main.Get()) main->SetLocalScale(Engine::Vector3::zero());
}

void LinkedCup::Open() {
  if (Engine::Transform* main = _main.Get()) main->SetLocalScale(_initialMainScale);
}

// Open means any scale other than exactly zero, the value Close sets. A cup without its main part
// counts as closed.
bool LinkedCup::IsOpen() const {
  Engine::Transform* main = _main.Get();
  return main && main->localScale() != Engine::Vector3::zero();
}

void LinkedCup::OnBallEnteredToCup(const BallEnteredToCupSignal& signal) {
  // The first test matters when both handles are empty: two null pointers would compare equal and
  // open the cup.
  if (signal.Cup.Get() && signal.Cup.Get() == static_cast<Cup*>(_linkedCup.Get())) Open();
}
