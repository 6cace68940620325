/*
 * Implements game objects, their components and their transforms: creation, activation, the
 * component callbacks, destruction requests and parenting. Activation flows down the tree from a
 * parent to its children, while change stamps flow up from the changed object to its root, so a
 * reader can test a whole subtree by comparing one number. Two process-wide counters supply those
 * stamps, one for structure and one for transforms. World poses are not stored here but computed
 * from local values along the parent chain. Queues, scene lists and actual destruction are left to
 * Runtime and its scene manager.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <atomic>

#include "engine/core/runtime.h"
#include "engine/core/scene.h"

namespace Engine {

namespace {
// Holds the next stamp to hand out, so the latest one used is this value minus 1. The structure
// counter below differs: it holds the latest stamp itself.
std::atomic<uint64_t> g_transformStamp{1};
std::atomic<uint64_t> g_structureStamp{1};

}  // namespace

uint64_t GameObject::StructureStamp() { return g_structureStamp.load(std::memory_order_relaxed); }
// Stamps the object and its ancestors with one new number. A null object still advances the global
// counter, which happens when a component without a game object is enabled or disabled. From the
// initial 1, the first change stores 2, and StructureStamp then returns 2 as well.
void GameObject::StructureChanged(GameObject* at) {
  const uint64_t stamp = g_structureStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  for (GameObject* o = at; o; o = o->_parent) o->_treeStamp = stamp;
}
// Gives this transform a fresh version and copies it to the ancestors' tree versions. Descendants
// are not touched; version() finds a moved ancestor by walking up instead. A layout-driven change
// also marks the separate layout versions, and a tracked transform is queued for TakeChanged.
void Transform::Changed() {
  _version = g_transformStamp.fetch_add(1);
  for (Transform* t = this; t; t = t->_parentTransform) t->_treeVersion = _version;
  if (_layoutDriven)
    for (Transform* t = this; t; t = t->_parentTransform) t->_layoutTreeVersion = _version;
  if (_tracked) ListChange();
}

namespace {
std::vector<Transform*> g_changedTracked;  // main thread
}  // namespace

// The flag keeps a transform from being listed twice between two calls of TakeChanged, however
// often it changes.
void Transform::ListChange() {
  if (_changeListed) return;
  _changeListed = true;
  g_changedTracked.push_back(this);
}

// Tracking covers a transform and its ancestors. The walk may stop at the first tracked one
// because everything above it is then tracked already; SetParent has to restore that rule.
void Transform::SetTracked() {
  for (Transform* t = this; t && !t->_tracked; t = t->_parentTransform) t->_tracked = true;
}

// Hands over the pending list and drops whatever the caller's vector held, while its storage is
// kept for the next round. Clearing the flags lets these transforms be listed again.
void Transform::TakeChanged(std::vector<Transform*>& out) {
  out.swap(g_changedTracked);
  g_changedTracked.clear();
  for (Transform* t : out) t->_changeListed = false;
}

Transform::~Transform() {
  // The pending list holds raw pointers, so a listed transform has to take itself out before it
  // goes away.
  if (_changeListed) std::erase(g_changedTracked, this);
}
// The counter is one ahead of the last version given out: after the first change it is 2 and this
// returns 1.
uint64_t Transform::LatestStamp() { return g_transformStamp.load(std::memory_order_relaxed) - 1; }

// ---- Component -------------------------------------------------------------------------------

Component::~Component() {
  if (_listedIn) _listedIn->UnregisterComponent(*this);
}

Transform* Component::transform() const { return _gameObject ? _gameObject->transform() : nullptr; }

const std::string& Component::name() const {
  // The function returns a reference, so the fallback needs static storage to outlive the call.
  static const std::string empty;
  return _gameObject ? _gameObject->name() : empty;
}

const std::string& Component::tag() const {
  static const std::string untagged = "Untagged";
  return _gameObject ? _gameObject->tag() : untagged;
}

bool Component::CompareTag(const std::string& t) const { return tag() == t; }

bool Component::isActiveAndEnabled() const {
  return _enabled && _gameObject && _gameObject->activeInHierarchy() && !_destroyPending;
}

// Changes the flag and, if the object is active, runs the matching callback. On an inactive object
// just the flag and the structure stamp change, and ActivateComponents acts on the flag later.
void Component::SetEnabled(bool value) {
  if (_enabled == value) return;
  _enabled = value;
  GameObject::StructureChanged(_gameObject);
  if (!_gameObject || !_gameObject->activeInHierarchy() || _destroyPending) return;
  if (value) {
    if (!_onEnableCalled) {
      // Set before the callback, so an OnEnable that disables its own component still gets the
      // paired OnDisable.
      _onEnableCalled = true;
      Runtime::Guard(this, "OnEnable", [&] { OnEnable(); });
    }
    if (!_started) Runtime::Current().QueueStart(this);
  } else if (_onEnableCalled) {
    _onEnableCalled = false;
    Runtime::Guard(this, "OnDisable", [&] { OnDisable(); });
  }
}

// ---- GameObject ------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : _name(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(const std::string& name, Transform* parent) {
  Runtime& rt = Runtime::Current();
  rt.CheckMainThread("GameObject::Create");
  std::shared_ptr<GameObject> go(new GameObject(name));
  auto transform = std::make_shared<Transform>();
  transform->_gameObject = go.get();
  // The transform counts as awoken from the start, so ActivateComponents does not call Awake on
  // it.
  transform->_awoken = true;
  go->_transform = transform.get();
  go->_components.push_back(transform);
  GameObject* parentObject = parent ? parent->gameObject() : nullptr;
  if (parentObject) {
    go->SetParentLink(parentObject);
    go->_scene = parentObject->_scene;
    parentObject->_children.push_back(go);
    // Comes after the object is linked and has its scene, because activation may run component
    // callbacks that look at both.
    go->UpdateActiveInHierarchy(parentObject->_activeInHierarchy);
  } else {
    Scene* scene = rt.Scenes().CreationScene();
    go->_scene = scene;
    scene->AddRoot(go);
    go->UpdateActiveInHierarchy(true);
  }
  StructureChanged(go.get());
  return go.get();
}

void GameObject::SetTag(const std::string& tag) {
  if (!Runtime::Current().Tags().IsTagDefined(tag)) {
    Debug::LogError("Tag: " + tag + " is not defined.");
    return;
  }
  if (_tag == tag) return;
  _tag = tag;
  StructureChanged(this);  // what a tree holds by tag changed
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Debug::LogError("A game object can only be in one layer. The layer needs to be in the range [0...31]");
    return;
  }
  // A layer change does not move the transform, so it takes no new version, but readers of the
  // tracked list still need to hear of it.
  if (_layer != layer && _transform->_tracked) _transform->ListChange();
  _layer = layer;
}

// Sets the object's own flag; whether it is active also depends on its ancestors. Activating a
// child under an inactive parent runs no callbacks until that parent becomes active. The
// deactivation notice is sent once, for the object at the top of the change.
void GameObject::SetActive(bool value) {
  if (_activeSelf == value) return;
  _activeSelf = value;
  bool wasActive = _activeInHierarchy;
  UpdateActiveInHierarchy(_parent ? _parent->_activeInHierarchy : true);
  if (wasActive && !_activeInHierarchy) Runtime::Current().NotifyHierarchyDeactivated(*this);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool next = _activeSelf && parentActive && !_destroyPending;
  // No change here means the children need no update either, so the walk stops.
  if (next == _activeInHierarchy) return;
  _activeInHierarchy = next;
  StructureChanged(this);
  if (next)
    ActivateComponents();
  else
    DeactivateComponents();
  // Callbacks may add or remove children, so the loop runs over a copy that also keeps them alive.
  // The active flag is read again for each child because a callback may have flipped it.
  auto children = _children;
  for (auto& child : children) child->UpdateActiveInHierarchy(_activeInHierarchy);
}

// Brings each component up in the order Awake, OnEnable, queued Start. Awake runs once in a
// component's life and even when it is disabled; OnEnable runs on each activation. The conditions
// are tested again after callbacks, since any of them may disable, destroy or deactivate
// something.
void GameObject::ActivateComponents() {
  auto components = _components;
  for (auto& c : components) {
    if (c->_destroyPending || !_activeInHierarchy) continue;
    if (!c->_awoken) {
      c->_awoken = true;
      Runtime::Guard(c.get(), "Awake", [&] { c->Awake(); });
    }
    if (c->_enabled && !c->_onEnableCalled && _activeInHierarchy && !c->_destroyPending) {
      c->_onEnableCalled = true;
      Runtime::Guard(c.get(), "OnEnable", [&] { c->OnEnable(); });
    }
    if (!c->_started && c->_enabled) Runtime::Current().QueueStart(c.get());
  }
}

void GameObject::DeactivateComponents() {
  auto components = _components;
  for (auto& c : components) {
    if (c->_onEnableCalled) {
      c->_onEnableCalled = false;
      Runtime::Guard(c.get(), "OnDisable", [&] { c->OnDisable(); });
    }
  }
}

void GameObject::AttachComponent(std::shared_ptr<Component> component, uint8_t frameCallbacks) {
  Runtime& rt = Runtime::Current();
  rt.CheckMainThread("AddComponent");
  StructureChanged(this);
  Component* c = component.get();
  c->_gameObject = this;
  _components.push_back(component);
  rt.RegisterComponent(*c, frameCallbacks);
  // On an inactive object Awake waits for the first activation, where ActivateComponents finds the
  // component not yet awoken.
  if (!_activeInHierarchy) return;
  c->_awoken = true;
  Runtime::Guard(c, "Awake", [&] { c->Awake(); });
  // Awake may switch the component off and on again, and SetEnabled has then already run OnEnable;
  // the last condition prevents a second call.
  if (c->_enabled && _activeInHierarchy && !c->_destroyPending && !c->_onEnableCalled) {
    c->_onEnableCalled = true;
    Runtime::Guard(c, "OnEnable", [&] { c->OnEnable(); });
  }
  if (c->_enabled && !c->_started) rt.QueueStart(c);
}

void GameObject::EnterScene(Scene* scene) {
  Walk([scene](GameObject& o) { o._scene = scene; });
}

// Visits parents before their children. An inactive object ends its branch unless inactive ones
// are included. The children are copied after the visit, so those added by visiting their parent
// are walked too.
void GameObject::Walk(const std::function<void(GameObject&)>& visit, bool includeInactive) {
  if (!includeInactive && !_activeInHierarchy) return;
  visit(*this);
  auto children = _children;
  for (auto& child : children) child->Walk(visit, includeInactive);
}

// ---- destruction -----------------------------------------------------------------------------

void Destroy(GameObject* object) {
  if (!object || object->IsDestroyPending()) return;
  Runtime::Current().QueueDestroy(object);
}

void Destroy(Component* component) {
  if (!component || component->IsDestroyPending()) return;
  // A game object relies on its transform being there, so the transform cannot be destroyed on its
  // own.
  if (dynamic_cast<Transform*>(component)) {
    Debug::LogError("Destroying the transform component is not permitted; destroy the game object instead.");
    return;
  }
  Runtime::Current().QueueDestroy(component);
}

void DestroyImmediate(GameObject* object) {
  if (!object) return;
  Runtime::Current().DestroyObjectNow(object);
}

void DestroyImmediate(Component* component) {
  if (!component) return;
  if (dynamic_cast<Transform*>(component)) {
    Debug::LogError("Destroying the transform component is not permitted; destroy the game object instead.");
    return;
  }
  Runtime::Current().DestroyComponentNow(component);
}

void DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  if (object->parent()) {
    Debug::LogWarning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  Runtime::Current().Scenes().MoveToPersistent(object);
}

// ---- Transform -------------------------------------------------------------------------------

uint64_t Transform::version() const {
  // Moving an ancestor changes the world pose without touching this version, so the highest number
  // on the chain counts: own version 5 under a parent at 9 gives 9.
  uint64_t v = _version;
  for (Transform* p = parent(); p; p = p->parent()) v = std::max(v, p->_version);
  return v;
}

void Transform::SetLocalPosition(Vector3 v) {
  _localPosition = v;
  Changed();
}
void Transform::SetLocalRotation(Quaternion q) {
  _localRotation = q.normalized();
  Changed();
}
void Transform::SetLocalScale(Vector3 v) {
  _localScale = v;
  Changed();
}

// Gets position, rotation and scale in one walk up the chain, where the three separate getters
// would each walk it again.
Transform::WorldPose Transform::worldPose() const {
  Transform* p = parent();
  if (!p) return {_localPosition, _localRotation, _localScale};
  const WorldPose up = p->worldPose();
  return {up.position + up.rotation * Vector3::Scale(up.scale, _localPosition), up.rotation * _localRotation,
          Vector3::Scale(up.scale, _localScale)};
}

Vector3 Transform::position() const {
  Transform* p = parent();
  return p ? p->TransformPoint(_localPosition) : _localPosition;
}

Quaternion Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() * _localRotation : _localRotation;
}

Vector3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? Vector3::Scale(p->lossyScale(), _localScale) : _localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return position() + rotation() * Vector3::Scale(lossyScale(), local);
}

// Undoes TransformPoint in reverse order: offset, rotation, scale. With position x 10, scale 2 and
// no rotation, world x 14 becomes (14 - 10) / 2 = 2. An axis with scale 0 has no inverse and gives
// 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 s = lossyScale();
  Vector3 d = rotation().inverse() * (world - position());
  auto div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}

void Transform::SetPosition(Vector3 world) {
  Transform* p = parent();
  SetLocalPosition(p ? p->InverseTransformPoint(world) : world);
}

void Transform::SetRotation(Quaternion world) {
  Transform* p = parent();
  SetLocalRotation(p ? p->rotation().inverse() * world : world);
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  Vector3 d = worldTarget - position();
  // A target closer than about 1e-6 units gives no usable direction, so the rotation stays as it
  // is.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

// A transform counts as a child of itself, which SetParent relies on to refuse making an object
// its own parent.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent())
    if (t == other) return true;
  return false;
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent()) t = t->parent();
  return const_cast<Transform*>(t);
}

int Transform::childCount() const { return static_cast<int>(gameObject()->children().size()); }

Transform* Transform::GetChild(int index) const {
  auto& children = gameObject()->children();
  if (index < 0 || index >= static_cast<int>(children.size())) return nullptr;
  return children[static_cast<size_t>(index)]->transform();
}

// Resolves a path one name at a time: "Arm/Hand" looks for a child "Arm", then searches it for
// "Hand". If several children share a name, the next is tried when the rest of the path fails in
// the first.
Transform* Transform::Find(const std::string& path) const {
  auto slash = path.find('/');
  std::string head = path.substr(0, slash);
  for (auto& child : gameObject()->children()) {
    if (child->IsDestroyPending() || child->name() != head) continue;
    if (slash == std::string::npos) return child->transform();
    if (Transform* found = child->transform()->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

int Transform::GetSiblingIndex() const {
  GameObject* go = gameObject();
  // Objects without a parent are ordered among the roots of their scene.
  const auto& list = go->parent() ? go->parent()->children() : go->scene()->roots();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == go) return static_cast<int>(i);
  return -1;
}

void Transform::SetSiblingIndex(int index) {
  Runtime::Current().Scenes().MoveSibling(gameObject(), index);
  GameObject::StructureChanged(gameObject());
  Changed();
}

// 1 << 30 lies far beyond any realistic sibling count, so the final place depends on how
// MoveSibling treats an index past the end.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* go = gameObject();
  GameObject* np = newParent ? newParent->gameObject() : nullptr;
  if (np == go->parent()) return;
  if (np && newParent->IsChildOf(this)) {
    Debug::LogError("Cannot make " + go->name() + " a child of its own descendant " + np->name());
    return;
  }
  // The world pose has to be read before the move, because it is computed through the current
  // parent.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  GameObject::StructureChanged(go);  // the old parent's tree
  Runtime::Current().Scenes().Reparent(go, np);
  GameObject::StructureChanged(go);
  if (_tracked) {
    // SetTracked stops at a tracked transform, so the flag is dropped first to make it climb
    // through the new parent chain.
    _tracked = false;
    SetTracked();  // the new ancestors
  }
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = np ? np->transform()->lossyScale() : Vector3::one();
    auto div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    // Divides out the new parent's scale: world scale 4 under a parent of scale 2 becomes local 2.
    // A parent axis of 0 gives 0.
    SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  // Needed even when the local values are kept, since the new parent alone can change the world
  // pose. The fresh stamp also keeps version() from dropping when the new ancestors have lower
  // versions.
  Changed();
  bool wasActive = go->activeInHierarchy();
  // The object takes on the new parent's active state, which may run enable or disable callbacks,
  // so this comes after the links and the pose are settled.
  go->UpdateActiveInHierarchy(np ? np->activeInHierarchy() : true);
  if (wasActive && !go->activeInHierarchy()) Runtime::Current().NotifyHierarchyDeactivated(*go);
}

}  // namespace Engine
