#pragma once
// Type lists through which classes declare what the container passes them.
//
//   class LevelController {
//    public:
//     using Inject = Engine::Deps<Engine::SignalBus, GameSettings>;
//     LevelController(Engine::SignalBus& bus, GameSettings& settings);
//   };
//
//   class RemainingBallAmountView : public Engine::Component,
//                                   public Engine::Injectable<RemainingBallAmountView> {
//    public:
//     using ConstructDeps = Engine::Deps<Engine::SignalBus, Engine::WithId<Camera, BindingIds::GameCamera>>;
//     void Construct(Engine::SignalBus& bus, Camera& camera);
//   };
//
// Each entry becomes one argument, resolved left to right:
//   T                 -> T&                 (Resolve<T>)
//   WithId<T, enumV>  -> T&                 (ResolveId<T>(enumV))
//   Named<T, "text">  -> T&                 (ResolveId<T>("text"))
//   Optional<T>       -> T*                 (TryResolve<T>, null when unbound)
//   All<T>            -> std::vector<T*>    (ResolveAll<T>)
// Without a ConstructDeps list, Construct's own parameters say it: X& resolves X, X* tries X,
// std::vector<X*> resolves all.

#include "engine/di/binding_id.h"

namespace Engine {

template <class... Ts>
struct Deps {};

// Interfaces a class is bound to by BindInterfacesTo / BindInterfacesAndSelfTo, besides the
// lifecycle interfaces it implements: `using Interfaces = Engine::Types<IDragInput>;`.
template <class... Ts>
struct Types {};

template <class T, auto Id>
struct WithId {};

template <class T, FixedString Name>
struct Named {};

template <class T>
struct Optional {};

template <class T>
struct All {};

}  // namespace Engine
