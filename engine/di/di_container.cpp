/*
 * Turns bindings into objects. A lookup by contract and id climbs from the asking container
 * through its parents, and the container holding the match provides the object from an instance, a
 * cache or a create function. Build makes the non-lazy objects, injects bound instances and queued
 * targets, then gathers the lifecycle services. Initialize builds if needed, starts those services
 * and hooks ticking into the frame; Dispose unhooks them and shuts down in reverse. One build
 * stack shared by the containers exposes circular dependencies.
 */
#include "engine/di/di_container.h"

#include "engine/core/guard.h"

#include <algorithm>
#include <exception>

#include "engine/core/runtime.h"

namespace Engine {

namespace {

// The objects being constructed right now, outermost first (across containers).
struct Building {
  const DiContainer* container;
  const Di::Binding* binding;
  std::type_index concrete;
  // True for a constructed binding of Single scope, which the cycle check compares by concrete
  // type instead of by binding.
  bool single;
  std::string name;
};
std::vector<Building>& BuildStack() {
  static std::vector<Building> stack;
  return stack;
}

// A stack of A and B with `last` A gives "A -> B -> A"; an empty stack gives `last` alone.
std::string Chain(const std::vector<Building>& stack, const std::string& last = {}) {
  std::string out;
  for (auto& b : stack) {
    if (!out.empty()) out += " -> ";
    out += b.name;
  }
  if (!last.empty()) out += (out.empty() ? "" : " -> ") + last;
  return out;
}

std::string Quoted(const std::string& type, const BindingId* id) {
  if (!id || id->empty()) return "'" + type + "'";
  return "'" + type + "' with id '" + id->ToString() + "'";
}

// Confines a DiError to one step, so a caller's loop goes on with the next entry; other exceptions
// are left to Guard.
template <class F>
void Guarded(const std::string& what, F&& fn) {
  Guard("", what, [&] {
    try {
      fn();
    } catch (const DiError&) {
      // Logged where it was raised.
    }
  });
}

}  // namespace

// ---- Installer, Binding ------------------------------------------------------------------------

DiContainer& Installer::Container() const {
  if (!_container) {
    Debug::LogError("The installer has no container: install it with DiContainer::Install.");
    throw DiError("installer without container");
  }
  return *_container;
}

bool Di::Binding::HasContract(const std::type_info& type) const {
  return std::find(contracts.begin(), contracts.end(), std::type_index(type)) != contracts.end();
}

std::string Di::Binding::Describe() const {
  std::string out;
  for (auto& n : contractNames) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? concreteName : out;
}

// ---- container -------------------------------------------------------------------------------

std::vector<std::string> DiContainer::DescribeBindings() const {
  std::vector<std::string> out;
  for (auto& b : _bindings) {
    std::string line = b->Describe();
    if (!b->id.empty()) line += " #" + b->id.ToString();
    out.push_back(line);
  }
  return out;
}

DiContainer::DiContainer(std::shared_ptr<DiContainer> parent, std::string name)
    : _name(name.empty() ? std::string("container") : std::move(name)), _parent(std::move(parent)) {
  // The link to the parent's bus is made only here: a bus installed in the parent later gives
  // existing children none of their own.
  if (_parent && _parent->_signalBus) {
    _signalBus = std::make_shared<SignalBus>(_parent->_signalBus.get(), _name);
    Bind<SignalBus>().FromInstance(_signalBus);
  }
}

DiContainer::~DiContainer() {
  // Services that were never initialized get no Dispose call; they are just released below.
  if (_initialized && !_disposed) Dispose();
  // The hooks capture `this`, so they must go before the container does. The stored runtime is
  // used only while it is still the current one.
  if (_runtime && Runtime::TryCurrent() == _runtime) {
    if (_tickHook) _runtime->RemoveHook(_tickHook);
    if (_fixedTickHook) _runtime->RemoveHook(_fixedTickHook);
  }
  // Services go first, newest first, while the bindings (and the signal bus) still stand.
  while (!_owned.empty()) _owned.pop_back();
  _bindings.clear();
}

void DiContainer::InstallSignalBus() {
  // Also keeps a bus made by the constructor, and with it the link to the parent's bus.
  if (_signalBus) return;
  _signalBus = std::make_shared<SignalBus>(nullptr, _name);
  Bind<SignalBus>().FromInstance(_signalBus);
}

Di::Binding& DiContainer::NewBinding(std::vector<std::type_index> contracts, std::vector<std::string> names) {
  auto binding = std::make_unique<Di::Binding>();
  binding->owner = this;
  binding->order = _bindings.size();
  binding->contracts = std::move(contracts);
  binding->contractNames = std::move(names);
  Di::Binding& ref = *binding;
  // Each binding has its own allocation, so these pointers and the returned reference survive
  // growth of _bindings.
  for (auto& c : ref.contracts) _byContract[c].push_back(&ref);
  _bindings.push_back(std::move(binding));
  return ref;
}

void DiContainer::Install(const std::function<void(DiContainer&)>& installer) {
  if (installer) installer(*this);
}

// Logs before throwing, which is why Guarded and RunLifecycle can drop a DiError silently.
void DiContainer::Fail(const std::string& message) const {
  Debug::LogError(message);
  throw DiError(message);
}

std::vector<Di::Binding*> DiContainer::LocalMatches(const std::type_info& contract, const BindingId* id) const {
  std::vector<Di::Binding*> out;
  auto it = _byContract.find(std::type_index(contract));
  if (it == _byContract.end()) return out;
  for (Di::Binding* b : it->second) {
    // A request without an id matches only bindings without one: asking for a plain Camera does
    // not find a Camera bound as "GameCamera".
    bool match = id ? (b->id == *id) : b->id.empty();
    if (match) out.push_back(b);
  }
  return out;
}

// Also true when several bindings match, where ResolveRaw throws, and false for an unbound
// DiContainer, which ResolveRaw still provides.
bool DiContainer::HasBindingRaw(const std::type_info& contract, const BindingId* id) const {
  for (const DiContainer* c = this; c; c = c->_parent.get())
    if (!c->LocalMatches(contract, id).empty()) return true;
  return false;
}

void* DiContainer::ResolveRaw(const std::type_info& contract, const BindingId* id, bool optional) {
  // The nearest container with a match decides: one match hides those of the parents, and two are
  // an error even if a parent has exactly one.
  for (DiContainer* c = this; c; c = c->_parent.get()) {
    auto matches = c->LocalMatches(contract, id);
    // Provided by the container that holds the binding, so the object is kept there and its own
    // dependencies are looked up from there, not from the asking container.
    if (matches.size() == 1) return c->Provide(*matches.front(), contract);
    if (matches.size() > 1) {
      Fail("Found " + std::to_string(matches.size()) + " bindings of " + Quoted(Di::TypeNameOf(contract), id) +
           " in container '" + c->_name + "' where one is needed" +
           (BuildStack().empty() ? std::string() : " while building " + Chain(BuildStack())) + ".");
    }
    // The asking container is always there to be asked for.
    if (c == this && !id && std::type_index(contract) == std::type_index(typeid(DiContainer))) return this;
  }
  // Null means only that nothing is bound; several matches or a failure while making the object
  // throw for optional requests too.
  if (optional) return nullptr;
  Fail("Unable to resolve " + Quoted(Di::TypeNameOf(contract), id) + " in container '" + _name + "' or its parents" +
       (BuildStack().empty() ? std::string() : " while building " + Chain(BuildStack())) + ".");
}

// Ids are ignored here: bindings with and without one are gathered, this container's first and
// then each parent's.
std::vector<void*> DiContainer::ResolveAllRaw(const std::type_info& contract) {
  std::vector<void*> out;
  for (DiContainer* c = this; c; c = c->_parent.get()) {
    auto it = c->_byContract.find(std::type_index(contract));
    if (it == c->_byContract.end()) continue;
    // Copied because providing an object can run code that binds the same contract and so grows
    // the list being walked.
    auto bindings = it->second;
    for (Di::Binding* b : bindings) out.push_back(c->Provide(*b, contract));
  }
  return out;
}

void* DiContainer::Provide(Di::Binding& binding, const std::type_info& contract) {
  void* concrete = ProvideConcrete(binding);
  // The pointer is untyped, and an interface's address can differ from its object's when there are
  // several bases, so the cast stored for the contract has to convert it.
  for (auto& [type, cast] : binding.casts)
    if (type == std::type_index(contract)) return cast(concrete);
  Fail("The binding of '" + binding.Describe() + "' in container '" + _name + "' cannot be used as '" +
       Di::TypeNameOf(contract) + "'.");
}

void* DiContainer::ProvideConcrete(Di::Binding& b) {
  using Source = Di::Binding::Source;
  switch (b.source) {
    case Source::None:
      Fail("The binding of '" + b.Describe() + "' in container '" + _name +
           "' names nothing to provide it: add To<...>(), FromInstance or FromMethod.");
    case Source::Instance:
      if (b.instanceIsObject && b.instanceOwner.expired())
        Fail("The instance bound as '" + b.Describe() + "' in container '" + _name + "' has been destroyed.");
      if (!b.instanceInjected) {
        // Set before injecting, so an instance asked for again during its own injection is
        // returned rather than injected twice.
        b.instanceInjected = true;
        // Lets InjectTracked skip this object if it is queued as well.
        if (b.identity) _injected.insert(b.identity);
        if (b.inject) b.inject(*this, b.instance);
      }
      return b.instance;
    case Source::Construct:
      if (b.scope == BindingScope::Single) {
        // Single shares one object per concrete type in this container: two interfaces bound
        // separately to the same class give the same object. Cached keeps one object per binding.
        auto it = _singles.find(b.concrete);
        if (it != _singles.end()) return it->second;
      } else if (b.scope == BindingScope::Cached && b.cached) {
        return b.cached;
      }
      return Create(b);
    case Source::Method:
      // Single and Cached mean the same for a method: its result is kept on this binding.
      if (b.scope != BindingScope::Transient && b.cached) return b.cached;
      return Create(b);
  }
  return nullptr;
}

void* DiContainer::Create(Di::Binding& b) {
  bool single = b.source == Di::Binding::Source::Construct && b.scope == BindingScope::Single;
  auto& stack = BuildStack();
  // Two Single bindings of one type stand for one object, so they match by type; other bindings
  // match only themselves.
  for (auto& entry : stack) {
    bool same =
        entry.container == this && (single ? (entry.single && entry.concrete == b.concrete) : entry.binding == &b);
    if (same) Fail("Circular dependency in container '" + _name + "': " + Chain(stack, b.concreteName) + ".");
  }
  stack.push_back({this, &b, b.concrete, single, b.concreteName});
  std::shared_ptr<void> made;
  try {
    made = b.create(*this);
  } catch (...) {
    // An entry left behind would make the next attempt look like a cycle.
    stack.pop_back();
    throw;
  }
  stack.pop_back();
  if (!made) Fail("The method bound for '" + b.Describe() + "' in container '" + _name + "' returned nothing.");
  void* p = made.get();
  // Transient objects are kept too, until the container goes. A dependency made during create is
  // already in the list, so the destructor's newest-first order releases it after the object that
  // uses it.
  _owned.push_back(std::move(made));
  if (single)
    _singles[b.concrete] = p;
  else if (b.scope != BindingScope::Transient)
    b.cached = p;
  // Construct runs once the object is known, so Construct-time cycles resolve.
  if (b.inject) b.inject(*this, p);
  // Runs once per made object, since ProvideConcrete returns kept ones without coming here.
  if (b.ready) b.ready(*this, p);
  return p;
}

// ---- build and lifecycle -----------------------------------------------------------------------

void DiContainer::QueueForInject(IInjectable& target) {
  const Object* object = dynamic_cast<const Object*>(&target);
  // The cast to void* gives the address of the complete object, so the same object reached through
  // different bases has one identity.
  _injectQueue.push_back(
      {&target, object ? object->weak_from_this() : std::weak_ptr<const Object>(), dynamic_cast<const void*>(&target)});
  if (_built) {
    // Late arrivals are injected at once.
    auto queue = std::move(_injectQueue);
    // A moved-from container has no specified content, so it is emptied before reuse.
    _injectQueue.clear();
    for (auto& q : queue)
      if (!q.owner.expired()) InjectTracked(*q.target, q.identity);
  }
}

void DiContainer::InjectTracked(IInjectable& target, const void* identity) {
  // The identity is recorded before InjectFrom runs, so a nested request for the same target
  // returns here.
  if (!_injected.insert(identity).second) return;
  Guarded("injecting " + Di::TypeNameOf(typeid(target)) + " in container '" + _name + "'",
          [&] { target.InjectFrom(*this); });
}

void DiContainer::Build() {
  if (_built) return;
  // Set first: a nested Build returns at once, and a target queued while this one runs is injected
  // immediately, along with those already waiting.
  _built = true;
  // 1. Non-lazy bindings in binding order; each resolves (so makes) its dependencies first.
  for (size_t i = 0; i < _bindings.size(); ++i) {
    Di::Binding& b = *_bindings[i];
    if (!b.nonLazy) continue;
    Guarded("constructing " + b.concreteName + " in container '" + _name + "'", [&] { ProvideConcrete(b); });
  }
  // 2. Construct(...) of bound instances, then of the queued scene components.
  for (size_t i = 0; i < _bindings.size(); ++i) {
    Di::Binding& b = *_bindings[i];
    if (b.source != Di::Binding::Source::Instance || b.instanceInjected) continue;
    // An object bound twice has one identity, so its second binding is only marked here and
    // Construct is not repeated.
    if (b.identity && _injected.count(b.identity)) {
      b.instanceInjected = true;
      continue;
    }
    Guarded("injecting " + b.concreteName + " in container '" + _name + "'", [&] { ProvideConcrete(b); });
  }
  auto queue = std::move(_injectQueue);
  _injectQueue.clear();
  for (auto& q : queue)
    if (!q.owner.expired()) InjectTracked(*q.target, q.identity);
  // 3. The lifecycle services (making any lazy one bound to a lifecycle interface).
  GatherLifecycle();
  _injected.clear();
}

void DiContainer::GatherLifecycle() {
  auto gather = [&](const std::type_info& contract, LifecycleList& list) {
    // Works on a copy and then replaces the shared list, so a run in progress keeps walking the
    // old one.
    std::vector<LifecycleEntry> out = list ? *list : std::vector<LifecycleEntry>{};
    // Only this container's own bindings count, and their order becomes the order in which
    // services initialize and tick.
    for (size_t i = 0; i < _bindings.size(); ++i) {
      Di::Binding& b = *_bindings[i];
      if (!b.HasContract(contract)) continue;
      // A service that cannot be made is left out of the list, and the rest are still gathered.
      Guarded("constructing " + b.concreteName + " in container '" + _name + "'", [&] {
        void* p = Provide(b, contract);
        out.push_back({p, b.instanceIsObject, b.instanceOwner, b.concreteName});
      });
    }
    list = std::make_shared<const std::vector<LifecycleEntry>>(std::move(out));
  };
  gather(typeid(IInitializable), _initializables);
  gather(typeid(ITickable), _tickables);
  gather(typeid(IFixedTickable), _fixedTickables);
  gather(typeid(IDisposable), _disposables);
}

template <class I, class F>
void DiContainer::RunLifecycle(const LifecycleList& entries, const char* what, F&& call, bool reverse) {
  // The list is null until GatherLifecycle has run, so a Tick before Build does nothing.
  if (!entries) return;
  LifecycleList keep = entries;  // the list outlives this container if a service disposes it
  auto run = [&](const LifecycleEntry& e) {
    if (!e.Alive()) return;
    // The place is named only when the call throws: a name built per entry per frame costs more
    // than most ticks.
    GuardAt([&] { return e.name + "." + what; },
            [&] {
              try {
                // Provide already converted the pointer to this interface, so a list must be run
                // with the same interface it was gathered for.
                call(*static_cast<I*>(e.target));
              } catch (const DiError&) {
                // Logged where it was raised.
              }
            });
  };
  if (reverse)
    std::for_each(keep->rbegin(), keep->rend(), run);
  else
    std::for_each(keep->begin(), keep->end(), run);
}

void DiContainer::Initialize() {
  if (_initialized || _disposed) return;
  Build();
  // Set before the services run, so a nested Initialize returns and a Dispose called by one of
  // them still reaches the IDisposable services.
  _initialized = true;
  RunLifecycle<IInitializable>(
      _initializables, "Initialize", [](IInitializable& s) { s.Initialize(); }, false);
  // Hooked only after the Initialize calls, so the frame does not tick a service before its turn
  // to initialize. Without a current runtime no hooks are added, and Tick and FixedTick run only
  // when called directly.
  if (Runtime* rt = Runtime::TryCurrent()) {
    _runtime = rt;
    if (_tickables && !_tickables->empty()) _tickHook = rt->AddHook(FramePhase::Update, [this] { Tick(); });
    if (_fixedTickables && !_fixedTickables->empty())
      _fixedTickHook = rt->AddHook(FramePhase::FixedUpdate, [this] { FixedTick(); });
  }
}

void DiContainer::Tick() {
  if (_disposed) return;
  RunLifecycle<ITickable>(
      _tickables, "Tick", [](ITickable& s) { s.Tick(); }, false);
}

void DiContainer::FixedTick() {
  if (_disposed) return;
  RunLifecycle<IFixedTickable>(
      _fixedTickables, "FixedTick", [](IFixedTickable& s) { s.FixedTick(); }, false);
}

void DiContainer::Dispose() {
  if (_disposed) return;
  // Set first, so a service that calls Dispose again does not start a second round.
  _disposed = true;
  if (_runtime && Runtime::TryCurrent() == _runtime) {
    if (_tickHook) _runtime->RemoveHook(_tickHook);
    if (_fixedTickHook) _runtime->RemoveHook(_fixedTickHook);
  }
  // Zero stands for no hook, which keeps the destructor from removing them again.
  _tickHook = _fixedTickHook = 0;
  // Reverse binding order lets later services shut down while the earlier ones they may use are
  // still running. The objects themselves stay until the destructor.
  if (_initialized)
    RunLifecycle<IDisposable>(
        _disposables, "Dispose", [](IDisposable& s) { s.Dispose(); }, true);
}

// ---- objects -----------------------------------------------------------------------------------

void DiContainer::SetContextTransform(Transform* transform) { _contextTransform = Handle<Transform>(transform); }

void DiContainer::InjectGameObject(GameObject* root) {
  if (!root) return;
  std::vector<IInjectable*> targets;
  root->Walk([&](GameObject& go) {
    for (auto& c : go.components())
      if (auto* target = dynamic_cast<IInjectable*>(c.get())) targets.push_back(target);
  });
  // Targets are collected first because Construct may add components or children and disturb the
  // walk. They are not recorded in _injected, so a second call on the same tree injects it again.
  for (IInjectable* target : targets) {
    Guarded("injecting " + Di::TypeNameOf(typeid(*target)) + " in container '" + _name + "'",
            [&] { target->InjectFrom(*this); });
  }
}

GameObject* DiContainer::MakeHolder(Transform* parent) {
  Transform* anchor = parent ? parent : contextTransform();
  GameObject* holder = GameObject::Create("~Instantiating", anchor);
  holder->SetActive(false);
  return holder;
}

GameObject* DiContainer::InstantiateTemplate(const TemplateSource& source, Transform* parent) {
  if (source.empty()) {
    Debug::LogError("InstantiateTemplate in container '" + _name + "': no template given.");
    return nullptr;
  }
  // Built under an inactive holder so Construct runs before the tree's Awake and OnEnable.
  GameObject* holder = MakeHolder(parent);
  GameObject* made = source.Build(holder->transform());
  // Moved out from under the holder only if Construct has not already put it elsewhere. The move
  // keeps the local pose, and a null parent makes the object a root even though the holder stood
  // under the context.
  if (made) {
    InjectGameObject(made);
    if (made->parent() == holder) made->transform()->SetParent(parent, false);
  }
  // Has to follow the move, since destroying the holder takes its children along; it also cleans
  // up when Build made nothing.
  DestroyImmediate(holder);
  return made;
}

Transform* DiContainer::FindOrCreateGroup(const std::string& name) {
  Transform* context = contextTransform();
  Scene* scene = context ? context->gameObject()->scene() : Runtime::Current().Scenes().CreationScene();
  // Only roots are compared, so a nested object of the same name is not reused.
  for (GameObject* root : scene->GetRootGameObjects())
    if (root->name() == name) return root->transform();
  GameObject* group = GameObject::Create(name, context);
  // Detached from the context so that the group ends up a root, where the next search for this
  // name looks.
  if (context) group->transform()->SetParent(nullptr, false);
  return group->transform();
}

}  // namespace Engine
