#pragma once
// The dependency-injection container.
//
// One container per scene context, each with a parent: resolution looks in the container first,
// then in its parents ("Game" -> "Main" -> project). Bindings are made by installers:
//
//   container.Bind<GameController>().AsSingle().NonLazy();
//   container.BindInterfacesAndSelfTo<CheatCodes>().AsSingle().NonLazy();  // + ITickable, ...
//   container.Bind<IDragInput, ITickable>().To<SwipeInput>().AsSingle().NonLazy();
//   container.Bind<Camera>().WithId(BindingIds::GameCamera).FromInstance(camera);
//
// Build() constructs every non-lazy binding in binding order (each one's dependencies first, as
// they are resolved), then calls Construct(...) on the bound instances and queued scene
// components, then gathers the lifecycle services. Initialize() runs the initialisables and starts
// ticking; Dispose() disposes in reverse order and stops ticking. Construction order matters: it
// is the order in which services subscribe to signals, hence the order their handlers run.
//
// Failures (no binding, several where one is needed, a cycle, a destroyed instance) are logged
// with the type's name and thrown as DiError. Build logs and goes on with the next binding.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/di/binding_id.h"
#include "engine/di/deps.h"
#include "engine/di/lifecycle.h"
#include "engine/di/memory_pool.h"
#include "engine/di/signal_bus.h"
#include "engine/di/template_source.h"
#include "engine/di/type_name.h"

namespace Engine {

class DiContainer;
class Runtime;
class Scene;

class DiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class BindingScope {
  Transient,  // a new object on every resolve (the container keeps each one alive)
  Single,     // one object of the concrete type per container, shared by its bindings
  Cached,     // one object per binding
};

// Scene components that the scene context and the Instantiate helpers inject derive from
// Injectable<Self>; Self's Construct(...) is then called once with its dependencies.
class IInjectable {
 public:
  virtual ~IInjectable() = default;
  virtual void InjectFrom(DiContainer& container) = 0;
};

template <class Self>
class Injectable : public IInjectable {
 public:
  void InjectFrom(DiContainer& container) final;
};

// A class of bindings: Install<MyInstaller>(args...) makes one and runs InstallBindings.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual void InstallBindings() = 0;

 protected:
  DiContainer& Container() const;

 private:
  friend class DiContainer;
  DiContainer* _container = nullptr;
};

namespace Di {

struct Binding {
  enum class Source { None, Construct, Instance, Method };

  DiContainer* owner = nullptr;
  size_t order = 0;
  std::vector<std::type_index> contracts;
  std::vector<std::string> contractNames;
  BindingId id;
  BindingScope scope = BindingScope::Transient;
  bool nonLazy = false;

  Source source = Source::None;
  std::type_index concrete{typeid(void)};
  std::string concreteName;
  // concrete* -> contract*, one per contract.
  std::vector<std::pair<std::type_index, void* (*)(void*)>> casts;
  std::function<std::shared_ptr<void>(DiContainer&)> create;  // Construct and Method sources
  std::function<void(DiContainer&, void*)> inject;            // Construct(...) of the concrete
  std::function<void(DiContainer&, void*)> ready;             // after injection (pools fill here)

  void* instance = nullptr;  // Instance source
  bool instanceIsObject = false;
  std::weak_ptr<const Object> instanceOwner;
  std::shared_ptr<void> instanceKeep;
  const void* identity = nullptr;  // most-derived address of the instance
  bool instanceInjected = false;

  void* cached = nullptr;

  bool HasContract(const std::type_info& type) const;
  std::string Describe() const;
};

template <class C, class K>
void* CastTo(void* p) {
  return static_cast<void*>(static_cast<K*>(static_cast<C*>(p)));
}

template <class T>
const void* IdentityOf(T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(p);
  else
    return static_cast<const void*>(p);
}

// One entry of a dependency list -> one argument.
template <class D>
struct Dep {
  using Result = D&;
  static D& Get(DiContainer& c);
};
template <class T, auto Id>
struct Dep<WithId<T, Id>> {
  using Result = T&;
  static T& Get(DiContainer& c);
};
template <class T, FixedString Name>
struct Dep<Named<T, Name>> {
  using Result = T&;
  static T& Get(DiContainer& c);
};
template <class T>
struct Dep<Optional<T>> {
  using Result = T*;
  static T* Get(DiContainer& c);
};
template <class T>
struct Dep<All<T>> {
  using Result = std::vector<T*>;
  static std::vector<T*> Get(DiContainer& c);
};

// A Construct parameter -> a dependency-list entry.
template <class P>
struct ParamDep {
  static_assert(sizeof(P) == 0, "Construct parameters are X&, X* or std::vector<X*>");
};
template <class X>
struct ParamDep<X&> {
  using type = std::remove_const_t<X>;
};
template <class X>
struct ParamDep<X*> {
  using type = Optional<std::remove_const_t<X>>;
};
template <class X>
struct ParamDep<std::vector<X*>> {
  using type = All<std::remove_const_t<X>>;
};

template <class M>
struct ConstructParams;
template <class C, class R, class... A>
struct ConstructParams<R (C::*)(A...)> {
  using type = Deps<typename ParamDep<A>::type...>;
};

template <class T>
concept HasInjectList = requires {
  typename T::Inject;
};
template <class T>
concept HasConstructDeps = requires {
  typename T::ConstructDeps;
};
template <class T>
concept HasConstructMethod = requires {
  &T::Construct;
};

template <class T>
struct InjectListOf {
  using type = Deps<>;
};
template <HasInjectList T>
struct InjectListOf<T> {
  using type = typename T::Inject;
};

template <class T>
concept Constructible = HasInjectList<T> || std::is_default_constructible_v<T>;

template <class T, class... Ds>
std::shared_ptr<T> MakeWith(DiContainer& c, Deps<Ds...>) {
  // Braced initialisation resolves left to right: dependencies are made in list order.
  std::tuple<typename Dep<Ds>::Result...> args{Dep<Ds>::Get(c)...};
  return std::apply([](auto&&... a) { return std::make_shared<T>(std::forward<decltype(a)>(a)...); }, std::move(args));
}

template <class T>
std::shared_ptr<T> Make(DiContainer& c) {
  static_assert(!std::is_abstract_v<T>, "an abstract type cannot be constructed: bind it To<...>()");
  static_assert(Constructible<T>, "declare `using Inject = Engine::Deps<...>;` or give a default constructor");
  return MakeWith<T>(c, typename InjectListOf<T>::type{});
}

template <class T, class... Ds>
void CallConstruct(DiContainer& c, T& object, Deps<Ds...>) {
  std::tuple<typename Dep<Ds>::Result...> args{Dep<Ds>::Get(c)...};
  std::apply([&object](auto&&... a) { object.Construct(std::forward<decltype(a)>(a)...); }, std::move(args));
}

// Construct(...) when T has one; nothing otherwise.
template <class T>
void InjectMembers(DiContainer& c, T& object) {
  if constexpr (HasConstructDeps<T>) {
    CallConstruct(c, object, typename T::ConstructDeps{});
  } else if constexpr (HasConstructMethod<T>) {
    CallConstruct(c, object, typename ConstructParams<decltype(&T::Construct)>::type{});
  } else {
    (void)c;
    (void)object;
  }
}

template <class T>
constexpr bool HasMembersToInject = HasConstructDeps<T> || HasConstructMethod<T>;

template <class C, class... Ts>
void AddCasts(Binding& b, Types<Ts...>) {
  (b.casts.emplace_back(std::type_index(typeid(Ts)), &CastTo<C, Ts>), ...);
}

// Interfaces of C for BindInterfacesTo: its declared Interfaces plus the lifecycle ones it has.
template <class T>
struct DeclaredInterfaces {
  using type = Types<>;
};
template <class T>
requires requires { typename T::Interfaces; }
struct DeclaredInterfaces<T> {
  using type = typename T::Interfaces;
};

}  // namespace Di

// Scope, id and laziness of the binding being made.
class BindingBuilder {
 public:
  BindingBuilder& AsSingle() {
    _binding->scope = BindingScope::Single;
    return *this;
  }
  BindingBuilder& AsCached() {
    _binding->scope = BindingScope::Cached;
    return *this;
  }
  BindingBuilder& AsTransient() {
    _binding->scope = BindingScope::Transient;
    return *this;
  }
  // Made when the container is built rather than on first resolve.
  BindingBuilder& NonLazy() {
    _binding->nonLazy = true;
    return *this;
  }
  BindingBuilder& Lazy() {
    _binding->nonLazy = false;
    return *this;
  }
  BindingBuilder& WithId(BindingId id) {
    _binding->id = std::move(id);
    return *this;
  }

 protected:
  BindingBuilder(DiContainer& container, Di::Binding& binding) : _container(&container), _binding(&binding) {}
  DiContainer* _container;
  Di::Binding* _binding;
};

// Bind<Contracts...>(): choose what provides them.
template <class... Contracts>
class ContractBinder : public BindingBuilder {
 public:
  ContractBinder& WithId(BindingId id) {
    BindingBuilder::WithId(std::move(id));
    return *this;
  }
  // A new C made by the container (with C::Inject dependencies, then C's Construct).
  template <class C>
  BindingBuilder& To();
  // An existing object. Engine objects (components) are held weakly; others must outlive the
  // container unless given as a shared pointer.
  template <class C>
  BindingBuilder& FromInstance(C& instance);
  template <class C>
  BindingBuilder& FromInstance(C* instance) {
    return FromInstance(*instance);
  }
  template <class C>
  BindingBuilder& FromInstance(std::shared_ptr<C> instance);
  // method(container) makes the object; the container keeps it.
  template <class C>
  BindingBuilder& FromMethod(std::function<std::shared_ptr<C>(DiContainer&)> method);

 private:
  friend class DiContainer;
  using BindingBuilder::BindingBuilder;
  template <class C>
  void SetConcrete();
};

// BindInterfacesTo<C>() and friends: the concrete type is known, choose its source.
template <class C>
class ConcreteBinder : public BindingBuilder {
 public:
  ConcreteBinder& WithId(BindingId id) {
    BindingBuilder::WithId(std::move(id));
    return *this;
  }
  BindingBuilder& FromInstance(C& instance);
  BindingBuilder& FromInstance(C* instance) { return FromInstance(*instance); }
  BindingBuilder& FromInstance(std::shared_ptr<C> instance);

 private:
  friend class DiContainer;
  using BindingBuilder::BindingBuilder;
};

// BindMemoryPool<TValue, TPool>(): the pool's size, template and group.
template <class TValue, class TPool>
class PoolBinder : public BindingBuilder {
 public:
  struct Config {
    int initialSize = 0;
    TemplateSource source;
    std::string groupName;
  };
  PoolBinder& WithInitialSize(int size) {
    _config->initialSize = size;
    return *this;
  }
  PoolBinder& FromTemplate(TemplateSource source) {
    _config->source = std::move(source);
    return *this;
  }
  // Idle objects wait under the scene root object of this name (found or made).
  PoolBinder& UnderGroup(std::string groupName) {
    _config->groupName = std::move(groupName);
    return *this;
  }
  PoolBinder& WithId(BindingId id) {
    BindingBuilder::WithId(std::move(id));
    return *this;
  }

 private:
  friend class DiContainer;
  PoolBinder(DiContainer& c, Di::Binding& b, std::shared_ptr<Config> config)
      : BindingBuilder(c, b), _config(std::move(config)) {}
  std::shared_ptr<Config> _config;
};

class DiContainer : public std::enable_shared_from_this<DiContainer> {
 public:
  // A child of parent (resolution falls back to it). A child of a container with a signal bus
  // gets a bus of its own, whose parent is that bus.
  explicit DiContainer(std::shared_ptr<DiContainer> parent = nullptr, std::string name = {});
  ~DiContainer();
  DiContainer(const DiContainer&) = delete;
  DiContainer& operator=(const DiContainer&) = delete;

  const std::string& name() const { return _name; }
  DiContainer* parent() const { return _parent.get(); }

  // ---- bindings --------------------------------------------------------------------------
  template <class... Contracts>
  ContractBinder<Contracts...> Bind();
  // C under its Interfaces and the lifecycle interfaces it implements (not under C itself).
  template <class C>
  ConcreteBinder<C> BindInterfacesTo();
  template <class C>
  ConcreteBinder<C> BindInterfacesAndSelfTo();
  // Bind<C>().FromInstance(instance).
  template <class C>
  BindingBuilder BindInstance(C& instance) {
    return Bind<C>().FromInstance(instance);
  }
  // A pool of TValue components, bound as TPool, made and filled when the container is built.
  template <class TValue, class TPool = MemoryPool<TValue>>
  PoolBinder<TValue, TPool> BindMemoryPool();
  // Declares S on this container's signal bus (the bus must be installed here or in a parent).
  template <class S>
  void DeclareSignal();

  void Install(const std::function<void(DiContainer&)>& installer);
  template <class TInstaller, class... Args>
  void Install(Args&&... args);

  // ---- resolution ------------------------------------------------------------------------
  template <class T>
  T& Resolve() {
    return *static_cast<T*>(ResolveRaw(typeid(T), nullptr, false));
  }
  template <class T>
  T& ResolveId(const BindingId& id) {
    return *static_cast<T*>(ResolveRaw(typeid(T), &id, false));
  }
  // Null when nothing is bound; a binding that fails to make its object still throws.
  template <class T>
  T* TryResolve() {
    return static_cast<T*>(ResolveRaw(typeid(T), nullptr, true));
  }
  template <class T>
  T* TryResolveId(const BindingId& id) {
    return static_cast<T*>(ResolveRaw(typeid(T), &id, true));
  }
  // Every binding of T, with or without id: this container's in binding order, then the parents'.
  template <class T>
  std::vector<T*> ResolveAll() {
    std::vector<T*> out;
    for (void* p : ResolveAllRaw(typeid(T))) out.push_back(static_cast<T*>(p));
    return out;
  }
  template <class T>
  bool HasBinding() const {
    return HasBindingRaw(typeid(T), nullptr);
  }
  template <class T>
  bool HasBindingId(const BindingId& id) const {
    return HasBindingRaw(typeid(T), &id);
  }

  // ---- injection and instantiation --------------------------------------------------------
  // Calls object's Construct(...) with its dependencies (nothing when it has none).
  template <class T>
  void Inject(T& object) {
    Di::InjectMembers(*this, object);
  }
  // Injects every Injectable component of the tree, inactive ones included.
  void InjectGameObject(GameObject* root);
  // A new T with its dependencies, injected; the caller owns it.
  template <class T>
  std::shared_ptr<T> Instantiate() {
    auto made = Di::Make<T>(*this);
    Inject(*made);
    return made;
  }
  // Adds a T (constructed with its dependencies) to target and injects it.
  template <class T>
  T* InstantiateComponent(GameObject* target);
  // Builds the tree under parent (null: a root of this container's scene), with every
  // Injectable component injected before the tree becomes active.
  GameObject* InstantiateTemplate(const TemplateSource& source, Transform* parent = nullptr);
  // The same, returning the T on the new tree's root (or below it). Null (logged) when none.
  template <class T>
  T* InstantiateTemplateForComponent(const TemplateSource& source, Transform* parent = nullptr);
  // Injected during Build, after the bound instances (the scene context queues its scene's
  // Injectable components here).
  void QueueForInject(IInjectable& target);

  // ---- lifecycle ---------------------------------------------------------------------------
  void Build();
  // This container's own bindings in binding order, each as its contracts ("A, B"), with " #id"
  // when it has an id. For checks of an installer's order.
  std::vector<std::string> DescribeBindings() const;
  // Builds when not built, runs Initialize of the initialisables in binding order, then ticks
  // the tickables in the runtime's frame (update phase) and fixed tickables (fixed update).
  void Initialize();
  void Tick();
  void FixedTick();
  // Disposes the disposables in reverse binding order and stops ticking. Once.
  void Dispose();
  bool isBuilt() const { return _built; }
  bool isInitialized() const { return _initialized; }
  bool isDisposed() const { return _disposed; }

  // ---- context -----------------------------------------------------------------------------
  // The scene context's transform: roots instantiated through this container and pool groups
  // go to its scene.
  void SetContextTransform(Transform* transform);
  Transform* contextTransform() const { return _contextTransform.Get(); }
  SignalBus* signalBus() const { return _signalBus.get(); }

  // Installs the signal bus into this container (children get theirs from it).
  void InstallSignalBus();

 private:
  template <class... Contracts>
  friend class ContractBinder;
  template <class C>
  friend class ConcreteBinder;
  template <class Self>
  friend class Injectable;

  Di::Binding& NewBinding(std::vector<std::type_index> contracts, std::vector<std::string> names);
  void* ResolveRaw(const std::type_info& contract, const BindingId* id, bool optional);
  std::vector<void*> ResolveAllRaw(const std::type_info& contract);
  bool HasBindingRaw(const std::type_info& contract, const BindingId* id) const;
  std::vector<Di::Binding*> LocalMatches(const std::type_info& contract, const BindingId* id) const;
  void* Provide(Di::Binding& binding, const std::type_info& contract);
  void* ProvideConcrete(Di::Binding& binding);
  void* Create(Di::Binding& binding);
  [[noreturn]] void Fail(const std::string& message) const;
  Transform* FindOrCreateGroup(const std::string& name);
  GameObject* MakeHolder(Transform* parent);
  void InjectTracked(IInjectable& target, const void* identity);
  template <class TValue, class TPool>
  void SetUpPool(TPool& pool, const typename PoolBinder<TValue, TPool>::Config& config);

  struct LifecycleEntry {
    void* target;
    bool isObject;
    std::weak_ptr<const Object> owner;
    std::string name;
    bool Alive() const { return !isObject || !owner.expired(); }
  };
  void GatherLifecycle();
  template <class I, class F>
  void RunLifecycle(const std::shared_ptr<const std::vector<LifecycleEntry>>& entries, const char* what, F&& call,
                    bool reverse);

  std::string _name;
  std::shared_ptr<DiContainer> _parent;
  std::vector<std::unique_ptr<Di::Binding>> _bindings;
  std::unordered_map<std::type_index, std::vector<Di::Binding*>> _byContract;
  std::unordered_map<std::type_index, void*> _singles;
  std::vector<std::shared_ptr<void>> _owned;  // construction order
  std::shared_ptr<SignalBus> _signalBus;
  Handle<Transform> _contextTransform;

  struct Queued {
    IInjectable* target;
    std::weak_ptr<const Object> owner;
    const void* identity;
  };
  std::vector<Queued> _injectQueue;
  std::unordered_set<const void*> _injected;

  // Made once at build; shared so a run keeps them alive without copying them (a service may
  // build or dispose containers, this one included, while it runs).
  using LifecycleList = std::shared_ptr<const std::vector<LifecycleEntry>>;
  LifecycleList _initializables, _tickables, _fixedTickables, _disposables;
  bool _built = false;
  bool _initialized = false;
  bool _disposed = false;
  Runtime* _runtime = nullptr;
  int _tickHook = 0;
  int _fixedTickHook = 0;
};

// ---- templates -------------------------------------------------------------------------------

namespace Di {

template <class D>
D& Dep<D>::Get(DiContainer& c) {
  return c.Resolve<D>();
}
template <class T, auto Id>
T& Dep<WithId<T, Id>>::Get(DiContainer& c) {
  return c.ResolveId<T>(BindingId(Id));
}
template <class T, FixedString Name>
T& Dep<Named<T, Name>>::Get(DiContainer& c) {
  return c.ResolveId<T>(BindingId(Name.value));
}
template <class T>
T* Dep<Optional<T>>::Get(DiContainer& c) {
  return c.TryResolve<T>();
}
template <class T>
std::vector<T*> Dep<All<T>>::Get(DiContainer& c) {
  return c.ResolveAll<T>();
}

}  // namespace Di

template <class Self>
void Injectable<Self>::InjectFrom(DiContainer& container) {
  container.Inject(static_cast<Self&>(*this));
}

template <class... Contracts>
ContractBinder<Contracts...> DiContainer::Bind() {
  static_assert(sizeof...(Contracts) > 0, "Bind needs at least one type");
  Di::Binding& b = NewBinding({std::type_index(typeid(Contracts))...}, {Di::TypeNameOf<Contracts>()...});
  ContractBinder<Contracts...> binder(*this, b);
  if constexpr (sizeof...(Contracts) == 1) {
    using Only = std::tuple_element_t<0, std::tuple<Contracts...>>;
    if constexpr (!std::is_abstract_v<Only> && !std::is_base_of_v<Component, Only> && Di::Constructible<Only>)
      binder.template To<Only>();
  }
  return binder;
}

template <class... Contracts>
template <class C>
void ContractBinder<Contracts...>::SetConcrete() {
  static_assert(((std::is_base_of_v<Contracts, C> || std::is_same_v<Contracts, C>)&&...),
                "the concrete type must derive from every bound type");
  _binding->concrete = std::type_index(typeid(C));
  _binding->concreteName = Di::TypeNameOf<C>();
  _binding->casts.clear();
  Di::AddCasts<C>(*_binding, Types<Contracts...>{});
  if constexpr (Di::HasMembersToInject<C>) {
    _binding->inject = [](DiContainer& c, void* p) { c.Inject(*static_cast<C*>(p)); };
  } else {
    _binding->inject = nullptr;
  }
}

template <class... Contracts>
template <class C>
BindingBuilder& ContractBinder<Contracts...>::To() {
  static_assert(!std::is_base_of_v<Component, C>,
                "components are bound FromInstance, or made by InstantiateComponent / InstantiateTemplate");
  SetConcrete<C>();
  _binding->source = Di::Binding::Source::Construct;
  _binding->create = [](DiContainer& c) -> std::shared_ptr<void> { return Di::Make<C>(c); };
  return *this;
}

namespace Di {
template <class C>
void SetInstance(Binding& b, C& instance, std::shared_ptr<void> keep) {
  b.source = Binding::Source::Instance;
  b.instance = static_cast<void*>(&instance);
  b.identity = IdentityOf(&instance);
  b.instanceKeep = std::move(keep);
  b.create = nullptr;
  if constexpr (std::is_base_of_v<Object, C>) {
    b.instanceIsObject = true;
    b.instanceOwner = static_cast<const Object&>(instance).weak_from_this();
  }
  // Bound under a type without Construct: an Injectable object is still injected as itself.
  if constexpr (std::is_polymorphic_v<C> && !HasMembersToInject<C>) {
    if (dynamic_cast<IInjectable*>(&instance))
      b.inject = [](DiContainer& c, void* p) { dynamic_cast<IInjectable*>(static_cast<C*>(p))->InjectFrom(c); };
  }
}
}  // namespace Di

template <class... Contracts>
template <class C>
BindingBuilder& ContractBinder<Contracts...>::FromInstance(C& instance) {
  SetConcrete<C>();
  Di::SetInstance(*_binding, instance, nullptr);
  return *this;
}

template <class... Contracts>
template <class C>
BindingBuilder& ContractBinder<Contracts...>::FromInstance(std::shared_ptr<C> instance) {
  SetConcrete<C>();
  C& ref = *instance;
  Di::SetInstance(*_binding, ref, std::move(instance));
  return *this;
}

template <class... Contracts>
template <class C>
BindingBuilder& ContractBinder<Contracts...>::FromMethod(std::function<std::shared_ptr<C>(DiContainer&)> method) {
  SetConcrete<C>();
  _binding->inject = nullptr;
  _binding->source = Di::Binding::Source::Method;
  _binding->create = [method = std::move(method)](DiContainer& c) -> std::shared_ptr<void> { return method(c); };
  return *this;
}

template <class C>
BindingBuilder& ConcreteBinder<C>::FromInstance(C& instance) {
  Di::SetInstance(*_binding, instance, nullptr);
  return *this;
}

template <class C>
BindingBuilder& ConcreteBinder<C>::FromInstance(std::shared_ptr<C> instance) {
  C& ref = *instance;
  Di::SetInstance(*_binding, ref, std::move(instance));
  return *this;
}

namespace Di {
template <class C, class... Ts>
void AddLifecycle(std::vector<std::type_index>& contracts, std::vector<std::string>& names, Types<Ts...>) {
  auto add = [&](const std::type_info& t, std::string name) {
    for (auto& existing : contracts)
      if (existing == std::type_index(t)) return;
    contracts.emplace_back(t);
    names.push_back(std::move(name));
  };
  (add(typeid(Ts), TypeNameOf<Ts>()), ...);
  if constexpr (std::is_base_of_v<IInitializable, C>) add(typeid(IInitializable), "IInitializable");
  if constexpr (std::is_base_of_v<ITickable, C>) add(typeid(ITickable), "ITickable");
  if constexpr (std::is_base_of_v<IFixedTickable, C>) add(typeid(IFixedTickable), "IFixedTickable");
  if constexpr (std::is_base_of_v<IDisposable, C>) add(typeid(IDisposable), "IDisposable");
}
template <class C, class... Ts>
void AddInterfaceCasts(Binding& b, Types<Ts...>) {
  AddCasts<C>(b, Types<Ts...>{});
  if constexpr (std::is_base_of_v<IInitializable, C>) AddCasts<C>(b, Types<IInitializable>{});
  if constexpr (std::is_base_of_v<ITickable, C>) AddCasts<C>(b, Types<ITickable>{});
  if constexpr (std::is_base_of_v<IFixedTickable, C>) AddCasts<C>(b, Types<IFixedTickable>{});
  if constexpr (std::is_base_of_v<IDisposable, C>) AddCasts<C>(b, Types<IDisposable>{});
}
template <class C>
void SetConcreteOf(Binding& b) {
  b.concrete = std::type_index(typeid(C));
  b.concreteName = TypeNameOf<C>();
  AddCasts<C>(b, Types<C>{});
  AddInterfaceCasts<C>(b, typename DeclaredInterfaces<C>::type{});
  if constexpr (HasMembersToInject<C>) b.inject = [](DiContainer& c, void* p) { c.Inject(*static_cast<C*>(p)); };
  if constexpr (!std::is_abstract_v<C> && !std::is_base_of_v<Component, C> && Constructible<C>) {
    b.source = Binding::Source::Construct;
    b.create = [](DiContainer& c) -> std::shared_ptr<void> { return Make<C>(c); };
  }
}
}  // namespace Di

template <class C>
ConcreteBinder<C> DiContainer::BindInterfacesTo() {
  std::vector<std::type_index> contracts;
  std::vector<std::string> names;
  Di::AddLifecycle<C>(contracts, names, typename Di::DeclaredInterfaces<C>::type{});
  if (contracts.empty()) {
    Debug::LogWarning("BindInterfacesTo<" + Di::TypeNameOf<C>() +
                      ">: the type declares no interfaces and implements no lifecycle interface.");
  }
  Di::Binding& b = NewBinding(std::move(contracts), std::move(names));
  Di::SetConcreteOf<C>(b);
  return ConcreteBinder<C>(*this, b);
}

template <class C>
ConcreteBinder<C> DiContainer::BindInterfacesAndSelfTo() {
  std::vector<std::type_index> contracts{std::type_index(typeid(C))};
  std::vector<std::string> names{Di::TypeNameOf<C>()};
  Di::AddLifecycle<C>(contracts, names, typename Di::DeclaredInterfaces<C>::type{});
  Di::Binding& b = NewBinding(std::move(contracts), std::move(names));
  Di::SetConcreteOf<C>(b);
  return ConcreteBinder<C>(*this, b);
}

template <class TValue, class TPool>
PoolBinder<TValue, TPool> DiContainer::BindMemoryPool() {
  static_assert(std::is_base_of_v<MemoryPool<TValue>, TPool>, "the pool type derives from MemoryPool<TValue>");
  auto config = std::make_shared<typename PoolBinder<TValue, TPool>::Config>();
  Di::Binding& b = NewBinding({std::type_index(typeid(TPool))}, {Di::TypeNameOf<TPool>()});
  b.concrete = std::type_index(typeid(TPool));
  b.concreteName = Di::TypeNameOf<TPool>();
  Di::AddCasts<TPool>(b, Types<TPool>{});
  b.source = Di::Binding::Source::Construct;
  b.scope = BindingScope::Cached;
  b.nonLazy = true;
  b.create = [](DiContainer& c) -> std::shared_ptr<void> { return Di::Make<TPool>(c); };
  if constexpr (Di::HasMembersToInject<TPool>)
    b.inject = [](DiContainer& c, void* p) { c.Inject(*static_cast<TPool*>(p)); };
  b.ready = [config](DiContainer& c, void* p) { c.SetUpPool<TValue, TPool>(*static_cast<TPool*>(p), *config); };
  return PoolBinder<TValue, TPool>(*this, b, config);
}

template <class TValue, class TPool>
void DiContainer::SetUpPool(TPool& pool, const typename PoolBinder<TValue, TPool>::Config& config) {
  Transform* group = config.groupName.empty() ? nullptr : FindOrCreateGroup(config.groupName);
  std::function<TValue*(Transform*)> make;
  if (!config.source.empty()) {
    TemplateSource source = config.source;
    make = [this, source](Transform* parent) { return InstantiateTemplateForComponent<TValue>(source, parent); };
  }
  static_cast<MemoryPool<TValue>&>(pool).Setup(Di::TypeNameOf<TPool>(), config.initialSize, group, std::move(make));
}

template <class S>
void DiContainer::DeclareSignal() {
  if (!_signalBus) {
    Debug::LogError("Cannot declare signal '" + Di::TypeNameOf<S>() + "' in container '" + _name +
                    "': the signal bus is not installed in it or a parent.");
    return;
  }
  _signalBus->DeclareSignal<S>();
}

template <class TInstaller, class... Args>
void DiContainer::Install(Args&&... args) {
  static_assert(std::is_base_of_v<Installer, TInstaller>, "installer classes derive from Engine::Installer");
  TInstaller installer(std::forward<Args>(args)...);
  static_cast<Installer&>(installer)._container = this;
  installer.InstallBindings();
}

template <class T>
T* DiContainer::InstantiateComponent(GameObject* target) {
  static_assert(std::is_base_of_v<Component, T>, "InstantiateComponent makes components");
  if (!target) {
    Debug::LogError("InstantiateComponent<" + Di::TypeNameOf<T>() + ">: no game object given.");
    return nullptr;
  }
  T* made = [&]<class... Ds>(Deps<Ds...>) {
    std::tuple<typename Di::Dep<Ds>::Result...> args{Di::Dep<Ds>::Get(*this)...};
    return std::apply([target](auto&&... a) { return target->AddComponent<T>(std::forward<decltype(a)>(a)...); },
                      std::move(args));
  }(typename Di::InjectListOf<T>::type{});
  Inject(*made);
  return made;
}

template <class T>
T* DiContainer::InstantiateTemplateForComponent(const TemplateSource& source, Transform* parent) {
  GameObject* made = InstantiateTemplate(source, parent);
  if (!made) return nullptr;
  T* found = made->GetComponent<T>();
  if (!found) found = made->GetComponentInChildren<T>(true);
  if (!found) {
    Debug::LogError("The template " + source.Describe() + " has no " + Di::TypeNameOf<T>() + " component.");
    Destroy(made);
  }
  return found;
}

}  // namespace Engine
