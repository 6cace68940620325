/*
 * Reads table, cup-shape and rack assets into plain data and builds game objects from it. The
 * loaders check ranges and indexes, so the builders use group, cup and link indexes without
 * testing them again. BuildRack makes groups first, then cups, then force fields, and connects
 * linked cups last, because later steps look up objects of earlier ones. BuildTable stores
 * launcher and raised pose on the rack containers; RackAim reads them to place cup roots where an
 * aimed lob ends in the cup's body. TakesBallAfter and StaysPut tell whether a cup will be open
 * and in place when a ball arrives.
 */
#include "game/cups/rack.h"

#include <cmath>
#include <map>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/particle_system.h"
#include "engine/resources/resources.h"
#include "framework/math/physics_helper.h"
#include "game/ball/ball.h"
#include "game/cups/cup.h"
#include "game/data/asset_reader.h"
#include "game/data/level_container.h"
#include "game/level_elements/force_volumes.h"

namespace Core::Cups {

using Core::Data::AssetReader;

namespace {

// Bounciness is held between 0 and 1, while the two frictions have a lower limit only.
std::shared_ptr<Engine::PhysicMaterial> ReadMaterial(const std::string& name, AssetReader& parent, const char* member) {
  AssetReader r(parent.Member(member));
  auto m = std::make_shared<Engine::PhysicMaterial>(name);
  m->bounciness = r.FloatIn("Bounciness", 0.0f, 1.0f);
  m->dynamicFriction = r.FloatAtLeast("DynamicFriction", 0.0f);
  m->staticFriction = r.FloatAtLeast("StaticFriction", 0.0f);
  r.Finish();
  return m;
}

Engine::Vector3 PositiveSize(AssetReader& r, const char* member) {
  auto node = r.Member(member);
  Engine::Vector3 v = Core::Data::ReadVector3(node);
  // Written as a negated "all greater" so that NaN fails too: NaN > 0 is false, whereas a test for
  // v.x <= 0 would let it through.
  if (!(v.x > 0 && v.y > 0 && v.z > 0)) node.Fail("must be greater than 0 in every component");
  return v;
}

// Serves both directions, name to kind when loading and kind to name in CupKindName. The map is a
// local static, built on first use and kept until the program ends, which CupKindName relies on.
const std::map<std::string, CupKind>& KindsByName() {
  static const std::map<std::string, CupKind> kinds = {{"Default", CupKind::Default},
                                                       {"Bonus", CupKind::Bonus},
                                                       {"Blocker", CupKind::Blocker},
                                                       {"TimeToggle", CupKind::TimeToggle},
                                                       {"Linked", CupKind::Linked}};
  return kinds;
}

// The fallback is returned as it is; min applies just to a value that the asset gives.
float Optional(AssetReader& r, const char* member, float fallback, float min) {
  if (!r.node().Has(member)) return fallback;
  return r.FloatAtLeast(member, min);
}

// An index into a list of `count` entries, as an optional member.
int OptionalIndex(AssetReader& r, const char* member, size_t count, const char* what) {
  // -1 stands for "not given", and callers test for >= 0. With an empty list any given index
  // fails, since index 0 already equals count.
  if (!r.node().Has(member)) return -1;
  auto node = r.Member(member);
  int index = Core::Data::ReadInt(node);
  if (index < 0 || index >= static_cast<int>(count))
    node.Fail(std::string("must be the index of one of the rack's ") + what);
  return index;
}

LevelElements::Mover::Config ReadMover(AssetReader& r) {
  LevelElements::Mover::Config m;
  m.delay = Optional(r, "Delay", m.delay, 0.0f);
  // Members left out keep the defaults of Mover::Config, so the check for a speed above 0 covers
  // given values only.
  if (r.node().Has("Speed")) m.speed = r.FloatAbove("Speed", 0.0f);
  if (r.node().Has("ShouldReturnAtEnd")) m.shouldReturnAtEnd = r.Bool("ShouldReturnAtEnd");
  // A mover travels between its way points; without one it has nowhere to go.
  for (const auto& item : r.Items("WayPoints")) {
    AssetReader w(item);
    LevelElements::WayPoint point;
    // Kept as written: unlike group pivots and cup positions, way points do not get the rack's
    // Place added.
    point.Position = w.Vector("Position");
    point.WaitDuration = Optional(w, "WaitDuration", 0.0f, 0.0f);
    w.Finish();
    m.wayPoints.push_back(point);
  }
  r.Finish();
  return m;
}

LevelElements::Rotater::Config ReadRotater(AssetReader& r) {
  LevelElements::Rotater::Config c;
  auto speed = r.Member("RotationSpeed");
  // The sign is kept, so -90 is accepted and turns the other way; just an exact 0 is refused.
  // StaysPut takes the absolute value for this reason.
  c.rotationSpeed = Core::Data::ReadFloat(speed);
  if (c.rotationSpeed == 0.0f) speed.Fail("must not be 0");
  c.delay = Optional(r, "Delay", c.delay, 0.0f);
  if (r.node().Has("Direction")) {
    auto node = r.Member("Direction");
    std::string axis = Core::Data::ReadText(node);
    if (axis == "X")
      c.direction = LevelElements::RotationDirection::X;
    else if (axis == "Y")
      c.direction = LevelElements::RotationDirection::Y;
    else if (axis == "Z")
      c.direction = LevelElements::RotationDirection::Z;
    else
      node.Fail("must be X, Y or Z");
  }
  r.Finish();
  return c;
}

LevelElements::Scaler::Config ReadScaler(AssetReader& r) {
  LevelElements::Scaler::Config c;
  c.delay = Optional(r, "Delay", c.delay, 0.0f);
  c.duration = r.FloatAbove("Duration", 0.0f);
  // A goal of 0 on some axis is refused, so a group can't be scaled flat along with the cups in
  // it.
  c.toScale = PositiveSize(r, "ToScale");
  r.Finish();
  return c;
}

GroupData ReadGroup(AssetReader& g, Engine::Vector3 place) {
  GroupData group;
  auto pivot = g.Member("Pivot");
  // Tested before the two reads below, which index the entries directly.
  if (pivot.size() != 2) pivot.Fail("must be [x, z]");
  // The rack's Place is added here and to the cups alike, so both are in rack space and BuildRack
  // can subtract one from the other. With Place (0, 0, 2) a pivot of [1, 0.5] becomes (1, 0, 2.5).
  group.Pivot = place + Engine::Vector3{Core::Data::ReadFloat(pivot[0]), 0.0f, Core::Data::ReadFloat(pivot[1])};
  if (g.node().Has("Mover")) {
    AssetReader m(g.Member("Mover"));
    group.Mover = ReadMover(m);
  }
  if (g.node().Has("Rotater")) {
    AssetReader m(g.Member("Rotater"));
    group.Rotater = ReadRotater(m);
  }
  if (g.node().Has("Scaler")) {
    AssetReader m(g.Member("Scaler"));
    group.Scaler = ReadScaler(m);
  }
  // The three elements may be combined freely, but a group with none of them would do nothing and
  // is refused.
  if (!group.Mover && !group.Rotater && !group.Scaler) g.node().Fail("must hold a Mover, a Rotater or a Scaler");
  g.Finish();
  return group;
}

const std::map<std::string, FieldKind>& FieldKindsByName() {
  static const std::map<std::string, FieldKind> kinds = {{"ForceField", FieldKind::ForceField},
                                                         {"AreaEffector", FieldKind::AreaEffector}};
  return kinds;
}

// Needs the rack's groups already filled in and the final number of cups, because Group and Follow
// are checked against both.
FieldData ReadField(AssetReader& f, const RackData& rack, size_t cupCount) {
  FieldData field;
  auto kindNode = f.Member("Kind");
  auto found = FieldKindsByName().find(Core::Data::ReadText(kindNode));
  if (found == FieldKindsByName().end()) kindNode.Fail("must be ForceField or AreaEffector");
  field.Kind = found->second;
  auto strength = f.Member("FieldStrength");
  field.FieldStrength = Core::Data::ReadFloat(strength);
  if (field.FieldStrength < 0.0f) strength.Fail("must be at least 0");
  if (field.Kind == FieldKind::ForceField) {
    field.Radius = f.FloatAbove("Radius", 0.0f);
  } else {
    field.Size = PositiveSize(f, "Size");
    auto direction = f.Member("FieldDirection");
    field.FieldDirection = Core::Data::ReadVector3(direction);
    // A direction this short has no usable heading. Longer ones are stored with their length, not
    // normalised.
    if (field.FieldDirection.magnitude() < 1e-4f) direction.Fail("must not be the zero vector");
  }
  field.Group = OptionalIndex(f, "Group", rack.Groups.size(), "groups");
  field.Follow = OptionalIndex(f, "Follow", cupCount, "cups");
  if (field.Follow >= 0) {
    // A follower keeps a world offset from the cup's body; it takes no place of its own.
    if (field.Group >= 0)
      f.Member("Follow").Fail("must not be given with Group: a field follows a cup or rides a group");
    // Relative to the cup's body, so Place is not added here; BuildRack adds the cup's own
    // position, which already holds it.
    field.Position = f.Vector("Offset");
  } else {
    field.Position = rack.Place + f.Vector("Position");
  }
  f.Finish();
  return field;
}

}  // namespace

const char* CupKindName(CupKind kind) {
  // The pointer returned refers to a key inside the static map, so it stays valid after the call.
  // Binding by reference matters: a copied pair would leave it dangling.
  for (auto& [name, k] : KindsByName())
    if (k == kind) return name.c_str();
  return "?";
}

TableData LoadTable(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  TableData t;
  t.Size = PositiveSize(r, "Size");
  t.Material = ReadMaterial("Table", r, "Material");
  t.WallMaterial = ReadMaterial("Wall", r, "WallMaterial");
  for (const auto& item : r.Items("Walls")) {
    AssetReader w(item);
    // A braced list is evaluated from left to right, so the members are read in the order Name,
    // Center, Size.
    t.Walls.push_back({w.NonEmptyText("Name"), w.Vector("Center"), PositiveSize(w, "Size")});
    w.Finish();
  }
  t.PlayerRackContainerPosition = r.Vector("PlayerRackContainerPosition");
  t.EnemyRackContainerPosition = r.Vector("EnemyRackContainerPosition");
  t.EnemyRackContainerRotation = r.Vector("EnemyRackContainerRotation");
  t.EnemyLauncherPosition = r.Vector("EnemyLauncherPosition");
  r.Finish();
  return t;
}

CupShape LoadCupShape(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  CupShape s;
  s.Height = r.FloatAbove("Height", 0.0f);
  s.InnerRadius = r.FloatAbove("InnerRadius", 0.0f);
  s.WallThickness = r.FloatAbove("WallThickness", 0.0f);
  // BuildBody takes the tangent of PI / WallSegments, which grows without limit towards two
  // segments. With at least 6 the angle is 30 degrees or less.
  s.WallSegments = r.IntAtLeast("WallSegments", 6);
  s.BaseThickness = r.FloatAbove("BaseThickness", 0.0f);
  auto depth = r.Member("OpeningDepth");
  s.OpeningDepth = Core::Data::ReadFloat(depth);
  // What remains between the base and the opening depth becomes the trigger's height in BuildBody
  // and must be above 0. For Height 1 and BaseThickness 0.1 the depth has to stay below 0.9.
  if (s.OpeningDepth < 0 || s.OpeningDepth >= s.Height - s.BaseThickness) depth.Fail("must leave room for the opening");
  s.Material = ReadMaterial("Cup", r, "Material");
  r.Finish();
  return s;
}

// Level 3 gives "Racks/Rack3".
std::string RackDataPath(int levelId) { return "Racks/Rack" + std::to_string(levelId); }

// Groups are read first, then cups, then fields, since each kind refers to the earlier ones by
// index. Links between cups may point forward and are therefore finished in a second pass.
RackData LoadRack(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AssetReader r(asset.Root());
  RackData rack;
  rack.Id = r.IntAtLeast("Id", 1);
  rack.Place = r.Vector("Place");
  if (r.node().Has("Groups"))
    for (const auto& item : r.Items("Groups")) {
      AssetReader g(item);
      rack.Groups.push_back(ReadGroup(g, rack.Place));
    }
  auto items = r.Items("Cups");
  for (const auto& item : items) {
    AssetReader c(item);
    CupData cup;
    auto pos = c.Member("Position");
    if (pos.size() != 2) pos.Fail("must be [x, z]");
    // An asset gives x and z only, so a cup's height comes from the rack's Place.
    cup.Position = rack.Place + Engine::Vector3{Core::Data::ReadFloat(pos[0]), 0.0f, Core::Data::ReadFloat(pos[1])};
    auto kindNode = c.Member("Kind");
    auto found = KindsByName().find(Core::Data::ReadText(kindNode));
    if (found == KindsByName().end()) kindNode.Fail("must be Default, Bonus, Blocker, TimeToggle or Linked");
    cup.Kind = found->second;
    // Only the members that belong to the kind are read; the rest of CupData keeps its defaults.
    switch (cup.Kind) {
      case CupKind::Bonus:
        cup.MinScale = c.FloatAbove("MinScale", 0.0f);
        cup.MaxScale = c.FloatAbove("MaxScale", 0.0f);
        // Equal values are allowed and give a bonus cup whose size has no room to change.
        if (cup.MaxScale < cup.MinScale) item.Fail("MaxScale must not be below MinScale");
        break;
      case CupKind::Blocker:
      case CupKind::TimeToggle:
        cup.Delay = Optional(c, "Delay", cup.Delay, 0.0f);
        cup.WaitTimeAtTop = Optional(c, "WaitTimeAtTop", cup.WaitTimeAtTop, 0.0f);
        cup.WaitTimeAtBottom = Optional(c, "WaitTimeAtBottom", cup.WaitTimeAtBottom, 0.0f);
        // The waits may be 0, but a move needs at least 0.01 s.
        cup.Duration = Optional(c, "Duration", cup.Duration, 0.01f);
        if (cup.Kind == CupKind::TimeToggle) cup.ToggleOffset = c.Vector("ToggleOffset");
        break;
      case CupKind::Linked: {
        auto link = c.Member("LinkedTo");
        cup.LinkedTo = Core::Data::ReadInt(link);
        // Compared with the number of entries in the asset, not of cups read so far, so a link may
        // name a later cup. This cup is not stored yet, so rack.Cups.size() is its own index, and
        // a link to itself fails.
        if (cup.LinkedTo < 0 || cup.LinkedTo >= static_cast<int>(items.size()) ||
            cup.LinkedTo == static_cast<int>(rack.Cups.size()))
          link.Fail("must be the index of another cup of the rack");
        break;
      }
      case CupKind::Default: break;
    }
    cup.Group = OptionalIndex(c, "Group", rack.Groups.size(), "groups");
    // A time toggle moves its own body; its aim pivot is placed once, so it stands on the rack.
    if (cup.Group >= 0 && cup.Kind == CupKind::TimeToggle)
      item["Group"].Fail("must not be given to a TimeToggle cup: it moves by itself");
    c.Finish();
    rack.Cups.push_back(cup);
  }
  // Runs after all cups are read, because the kind of a cup further down was unknown before.
  // Refusing links to linked cups rules out chains and also rings, in which each cup would wait
  // for another to be hit first.
  for (size_t i = 0; i < rack.Cups.size(); ++i) {
    int link = rack.Cups[i].LinkedTo;
    if (link >= 0 && rack.Cups[static_cast<size_t>(link)].Kind == CupKind::Linked)
      items[i]["LinkedTo"].Fail("must name a cup that is not linked itself");
  }
  if (r.node().Has("Fields"))
    for (const auto& item : r.Items("Fields")) {
      AssetReader f(item);
      // rack.Cups is complete by now, so Follow can name any cup of the rack.
      rack.Fields.push_back(ReadField(f, rack, rack.Cups.size()));
    }
  r.Finish();
  return rack;
}

namespace {

// The size goes into the collider and not into the scale, so a child of the box would not be
// stretched.
void AddBox(Engine::Transform* parent, const std::string& name, Engine::Vector3 localPosition, float yawDegrees,
            Engine::Vector3 size, const std::shared_ptr<Engine::PhysicMaterial>& material) {
  Engine::GameObject* go = Engine::GameObject::Create(name, parent);
  go->transform()->SetLocalPosition(localPosition);
  go->transform()->SetLocalEulerAngles({0, yawDegrees, 0});
  auto* box = go->AddComponent<Engine::BoxCollider>();
  box->SetSize(size);
  box->SetSharedMaterial(material);
}

// The cup's walls, base, opening trigger, mesh and splash point under `main`.
void BuildBody(const CupShape& s, Engine::Transform* main) {
  // The radius on which the wall boxes are centred, halfway through the wall. InnerRadius 0.4 and
  // WallThickness 0.05 give 0.425, and the width below is the side of the polygon around the outer
  // circle: for 12 segments 2 * 0.45 * tan(15 degrees) * 1.05, about 0.253.
  float mid = s.InnerRadius + s.WallThickness * 0.5f;
  // Segments overlap a little so no gap opens between neighbours.
  float width = 2.0f * (s.InnerRadius + s.WallThickness) * std::tan(Engine::Mathf::PI / s.WallSegments) * 1.05f;
  for (int i = 0; i < s.WallSegments; ++i) {
    // Position and yaw use the same angle, sine for x and cosine for z, so the thin z side of each
    // box points away from the axis. At 90 degrees the wall stands at (mid, 0) in x and z.
    float yaw = 360.0f * i / s.WallSegments;
    float rad = yaw * Engine::Mathf::Deg2Rad;
    AddBox(main, "Wall" + std::to_string(i), {mid * std::sin(rad), s.Height * 0.5f, mid * std::cos(rad)}, yaw,
           {width, s.Height, s.WallThickness}, s.Material);
  }
  float outer = 2.0f * (s.InnerRadius + s.WallThickness);
  AddBox(main, "Base", {0, s.BaseThickness * 0.5f, 0}, 0, {outer, s.BaseThickness, outer}, s.Material);

  Engine::GameObject* opening = Engine::GameObject::Create("Opening", main);
  float top = s.Height - s.OpeningDepth;
  // Centred between the top of the base and the opening depth. With Height 1, BaseThickness 0.1
  // and OpeningDepth 0.2 the trigger reaches from 0.1 to 0.8, so its centre is at 0.45 and its
  // height 0.7.
  opening->transform()->SetLocalPosition({0, (s.BaseThickness + top) * 0.5f, 0});
  auto* trigger = opening->AddComponent<Engine::CylinderCollider>();
  trigger->SetIsTrigger(true);
  // Leaves a fifth of the inner radius free on all sides, so the trigger does not reach the walls.
  trigger->SetRadius(s.InnerRadius * 0.8f);
  trigger->SetHeight(top - s.BaseThickness);

  // The look: the primitive cylinder (radius 0.5, height 2, centred) fitted to the walls, standing
  // on the base like the colliders.
  Engine::GameObject* body = Engine::GameObject::Create("Body", main);
  body->transform()->SetLocalPosition({0, s.Height * 0.5f, 0});
  body->transform()->SetLocalScale({outer, s.Height * 0.5f, outer});
  auto* filter = body->AddComponent<Engine::MeshFilter>();
  filter->SetSharedMesh(Engine::Mesh::CreatePrimitive(Engine::PrimitiveType::Cylinder));
  body->AddComponent<Engine::MeshRenderer>();
  Engine::GameObject::Create("SplashContainer", main)->transform()->SetLocalPosition({0, s.Height, 0});
}

}  // namespace

namespace {

// Where a 45-degree lob aimed as the opponent aims at `pivot` comes down through `height`.
bool AimedCrossing(Engine::Vector3 launcher, Engine::Vector3 pivot, float height, Engine::Vector3 gravity,
                   Engine::Vector3& crossing) {
  // Repeats the opponent's aim, which goes 0.5 past the pivot along the line from the launcher. If
  // no finite velocity exists, or the arc stays below the height, the result is false and crossing
  // is left untouched.
  Engine::Vector3 d = (pivot - launcher).normalized();
  Engine::Vector3 aim = pivot + d * 0.5f;
  Engine::Vector3 v = Vennik::Utilities::PhysicsHelper::GetTravelVelocity(launcher, aim, 45.0f, gravity);
  if (!v.IsFinite()) return false;
  float g = -gravity.y;
  // Comes from height = launcher.y + v.y * t - g * t * t / 2. The plus sign before the root below
  // picks the later of the two times, on the way down. With v.y = 5, g = 10 and both heights
  // equal, disc is 25 and t = (5 + 5) / 10 = 1 s.
  float disc = v.y * v.y + 2.0f * g * (launcher.y - height);
  // Must come before the root and the division: a negative disc means the lob never gets that
  // high, and without downward gravity it would not come down.
  if (!(g > 0.0f) || disc < 0.0f) return false;
  float t = (v.y + std::sqrt(disc)) / g;
  crossing = {launcher.x + v.x * t, height, launcher.z + v.z * t};
  return true;
}

}  // namespace

Engine::Vector3 AimPivot(Engine::Vector3 launcher, Engine::Vector3 body, float rimHeight, Engine::Vector3 gravity) {
  Engine::Vector3 pivot = body;
  for (int i = 0; i < 40; ++i) {
    Engine::Vector3 crossing;
    // Falls back to the body's own place and drops the corrections made so far, because a throw
    // that can't be worked out gives nothing to correct by.
    if (!AimedCrossing(launcher, pivot, body.y + rimHeight, gravity, crossing)) return body;
    // The height is left at 0, so the pivot stays level with the body and moves in x and z alone.
    Engine::Vector3 miss{body.x - crossing.x, 0.0f, body.z - crossing.z};
    if (miss.magnitude() < 1e-4f) break;
    pivot += miss;
  }
  return pivot;
}

Engine::GameObject* BuildCup(const CupShape& shape, const CupData& data, Engine::Transform* parent) {
  // With the pivot on the cup's own position, "Main" gets an offset of 0. RackAim pulls the two
  // apart later.
  return BuildCup(shape, data, data.Position, parent);
}

// The root stands at the pivot, the point to aim at, and "Main" carries the visible, solid cup.
// With an unscaled root their offsets add up to data.Position: position z 3 and pivot z 2.6 leave
// 0.4 for "Main".
Engine::GameObject* BuildCup(const CupShape& shape, const CupData& data, Engine::Vector3 pivot,
                             Engine::Transform* parent) {
  Engine::GameObject* root = Engine::GameObject::Create(std::string(CupKindName(data.Kind)) + "Cup", parent);
  root->SetTag(Cup::Tag);
  root->transform()->SetLocalPosition(pivot);
  auto* body = root->AddComponent<Engine::Rigidbody>();
  // Kinematic and without gravity, so impacts don't push the cup away and it moves only as scripts
  // move it.
  body->SetIsKinematic(true);
  body->SetUseGravity(false);
  Engine::GameObject* main = Engine::GameObject::Create("Main", root->transform());
  main->transform()->SetLocalPosition(data.Position - pivot);
  BuildBody(shape, main->transform());

  Cup* cup = nullptr;
  switch (data.Kind) {
    case CupKind::Default: cup = root->AddComponent<DefaultCup>(); break;
    case CupKind::Bonus: {
      // A bonus cup starts at its largest size; hits then bring it down towards MinScale.
      root->transform()->SetLocalScale(Engine::Vector3::one() * data.MaxScale);
      auto* bonus = root->AddComponent<BonusCup>(data.MinScale, data.MaxScale);
      Engine::GameObject* coins = Engine::GameObject::Create("CoinEffect", main->transform());
      coins->transform()->SetLocalPosition({0, shape.Height, 0});
      auto* effect = coins->AddComponent<Engine::ParticleSystem>();
      // Together with the rate of 0 below this keeps the effect silent until a hit plays it, and
      // then a single burst of 10 comes out.
      effect->main().playOnAwake = false;
      effect->main().loop = false;
      effect->main().startSize = Engine::MinMaxCurve(0.08f, 0.16f);
      effect->emission().rateOverTime = 0.0f;
      effect->emission().SetBursts({Engine::ParticleSystem::Burst(0.0f, 10.0f)});
      bonus->SetCoinEffect(effect);
      cup = bonus;
      break;
    }
    case CupKind::Blocker: {
      // Filled by position, so the order must match Config: delay, top wait, bottom wait,
      // duration. All four are floats, and a swap would compile without complaint.
      BlockerCup::Config config{data.Delay, data.WaitTimeAtTop, data.WaitTimeAtBottom, data.Duration};
      auto* blocker = root->AddComponent<BlockerCup>(config);
      // A lid hinged at the near rim: flat over the opening at 0 degrees, folded away at 180.
      float outer = shape.InnerRadius + shape.WallThickness;
      // Under the body, so the lid stays on its cup wherever the aim pivot is placed.
      Engine::GameObject* hinge = Engine::GameObject::Create("Blocker", main->transform());
      // The hinge lies at z = -outer and the lid is set +outer from it, which puts the closed
      // lid's centre back over the cup's axis. The 0.03 lifts it just clear of the rim.
      hinge->transform()->SetLocalPosition({0, shape.Height + 0.03f, -outer});
      auto* lidBody = hinge->AddComponent<Engine::Rigidbody>();
      lidBody->SetIsKinematic(true);
      lidBody->SetUseGravity(false);
      AddBox(hinge->transform(), "Lid", {0, 0, outer}, 0, {2 * outer, 0.03f, 2 * outer}, shape.Material);
      // The hinge has not been rotated yet, so lying flat over the opening becomes the closed pose
      // from which the blocker turns.
      blocker->SetBlocker(hinge->transform());
      cup = blocker;
      break;
    }
    case CupKind::TimeToggle: {
      TimeToggleCup::Config config{data.Delay, data.WaitTimeAtTop, data.WaitTimeAtBottom, data.Duration,
                                   data.ToggleOffset};
      auto* toggle = root->AddComponent<TimeToggleCup>(config);
      // The toggle moves "Main" and leaves the root in place, so the aim pivot does not travel
      // with the body.
      toggle->SetMain(main->transform());
      cup = toggle;
      break;
    }
    case CupKind::Linked: {
      auto* linked = root->AddComponent<LinkedCup>();
      linked->SetMain(main->transform());
      cup = linked;
      break;
    }
  }
  // Found by the name that BuildBody gives it. If the two names drift apart, the cup is built
  // without a renderer and mesh holder, and no error is raised here.
  Engine::Transform* look = main->transform()->Find("Body");
  cup->SetParts(look ? look->gameObject()->GetComponent<Engine::MeshRenderer>() : nullptr,
                look ? look->gameObject()->GetComponent<Engine::MeshFilter>() : nullptr,
                main->transform()->Find("SplashContainer"));
  return root;
}

namespace {

// A kinematic body, so what the elements move carries its colliders along.
void AddCarrierBody(Engine::GameObject* go) {
  auto* body = go->AddComponent<Engine::Rigidbody>();
  body->SetIsKinematic(true);
  body->SetUseGravity(false);
}

// The group's origin lies on its pivot, so turning and scaling happen about that point, and
// children have to be placed relative to it.
Engine::GameObject* BuildGroup(const GroupData& data, size_t index, Engine::Transform* parent) {
  Engine::GameObject* go = Engine::GameObject::Create("Group" + std::to_string(index), parent);
  go->transform()->SetLocalPosition(data.Pivot);
  if (data.Mover) go->AddComponent<LevelElements::Mover>(*data.Mover);
  if (data.Rotater) go->AddComponent<LevelElements::Rotater>(*data.Rotater);
  if (data.Scaler) go->AddComponent<LevelElements::Scaler>(*data.Scaler);
  return go;
}

// The place is passed separately because data.Position may be an offset from a cup or a point in
// rack space; the caller converts it to the parent's space first.
Engine::GameObject* BuildField(const FieldData& data, Engine::Vector3 localPosition, Engine::Transform* parent) {
  bool sphere = data.Kind == FieldKind::ForceField;
  Engine::GameObject* go = Engine::GameObject::Create(sphere ? "ForceField" : "AreaEffector", parent);
  go->transform()->SetLocalPosition(localPosition);
  // Just the fields that ride a group or follow a cup get a body; the others stand still.
  if (data.Group >= 0 || data.Follow >= 0) AddCarrierBody(go);
  LevelElements::ForceVolume* volume = nullptr;
  if (sphere) {
    auto* trigger = go->AddComponent<Engine::SphereCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetRadius(data.Radius);
    volume = go->AddComponent<LevelElements::ForceField>();
  } else {
    auto* trigger = go->AddComponent<Engine::BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetSize(data.Size);
    auto* effector = go->AddComponent<LevelElements::AreaEffector>();
    effector->FieldDirection = data.FieldDirection;
    volume = effector;
  }
  // InteractionLayer is a bit mask while Ball::Layer is a number: layer 3 would become 1 << 3 = 8.
  // The volume thus acts on the ball's layer alone.
  volume->InteractionLayer = 1 << Ball::Layer;
  volume->FieldStrength = data.FieldStrength;
  return go;
}

}  // namespace

Engine::GameObject* BuildRack(const CupShape& shape, const RackData& rack, Engine::Transform* parent) {
  Engine::GameObject* root = Engine::GameObject::Create("Rack" + std::to_string(rack.Id), parent);
  std::vector<Engine::Transform*> groups;
  for (size_t i = 0; i < rack.Groups.size(); ++i)
    groups.push_back(BuildGroup(rack.Groups[i], i, root->transform())->transform());
  // Filled in the order of rack.Cups, on both paths of the loop below, so that Follow and LinkedTo
  // can be used as indexes into it.
  std::vector<Cup*> cups;
  for (const auto& data : rack.Cups) {
    if (data.Group < 0) {
      cups.push_back(BuildCup(shape, data, root->transform())->GetComponent<Cup>());
      continue;
    }
    // In the group's space: the group's pivot is its origin.
    CupData local = data;
    // Both values are in rack space, so the rack's Place cancels out. A cup at (2, 0, 3) in a
    // group with its pivot at (1, 0, 3) gets (1, 0, 0).
    local.Position = data.Position - rack.Groups[static_cast<size_t>(data.Group)].Pivot;
    cups.push_back(BuildCup(shape, local, groups[static_cast<size_t>(data.Group)])->GetComponent<Cup>());
  }
  for (const auto& field : rack.Fields) {
    if (field.Follow >= 0) {
      const CupData& cup = rack.Cups[static_cast<size_t>(field.Follow)];
      Engine::GameObject* go = BuildField(field, cup.Position + field.Position, root->transform());
      // Follows "Main" and not the cup's root, because RackAim shifts the root to the aim pivot
      // while the body stays where it is.
      Engine::Transform* main = cups[static_cast<size_t>(field.Follow)]->transform()->Find("Main");
      go->AddComponent<LevelElements::Follower>(main, field.Position);
    } else if (field.Group >= 0) {
      BuildField(field, field.Position - rack.Groups[static_cast<size_t>(field.Group)].Pivot,
                 groups[static_cast<size_t>(field.Group)]);
    } else {
      BuildField(field, field.Position, root->transform());
    }
  }
  // Also marks the top of the rack: StaysPut climbs from a cup through its parents until it meets
  // this component.
  root->AddComponent<RackAim>();
  // Done last, since a link may point to a cup further down the list, which did not exist while
  // the linked one was built.
  for (size_t i = 0; i < rack.Cups.size(); ++i) {
    int link = rack.Cups[i].LinkedTo;
    if (link < 0) continue;
    if (auto* linked = dynamic_cast<LinkedCup*>(cups[i]))
      linked->SetLinkedCup(dynamic_cast<DefaultCup*>(cups[static_cast<size_t>(link)]));
  }
  return root;
}

// The blocker has to be open just around the arrival, but the toggle must rest from now on. With
// ahead 0.8 and margin 0.1 that is 0.7 to 0.9 s for the lid and 0 to 0.9 s for the body. A linked
// cup is judged by its state at this moment, as its opening depends on a hit and not on a timer.
bool TakesBallAfter(const Cup& cup, float ahead, float margin, float drift) {
  if (auto* linked = dynamic_cast<const LinkedCup*>(&cup); linked && !linked->IsOpen()) return false;
  if (auto* blocker = dynamic_cast<const BlockerCup*>(&cup);
      blocker && !blocker->OpenThrough(ahead - margin, ahead + margin))
    return false;
  if (auto* toggle = dynamic_cast<const TimeToggleCup*>(&cup); toggle && !toggle->AtRestThrough(0.0f, ahead + margin))
    return false;
  return StaysPut(cup, ahead + margin, drift);
}

// Looks at what moves the cup from outside, the groups above it; the cup's own timers are the
// business of TakesBallAfter. A cup standing directly on the rack has no such parent and gets true
// at once.
bool StaysPut(const Cup& cup, float until, float drift) {
  Engine::Transform* main = cup.transform()->Find("Main");
  Engine::Vector3 body = main ? main->position() : cup.transform()->position();
  for (Engine::Transform* up = cup.transform()->parent(); up && !up->GetComponent<RackAim>(); up = up->parent()) {
    // A mover that is switched off does not count. One that is on must stay still for the whole
    // span, whatever distance it would cover.
    if (auto* mover = up->GetComponent<LevelElements::Mover>();
        mover && mover->isActiveAndEnabled() && mover->StillFor() < until)
      return false;
    if (auto* scaler = up->GetComponent<LevelElements::Scaler>();
        scaler && scaler->isActiveAndEnabled() && scaler->StillFor() < until)
      return false;
    if (auto* rotater = up->GetComponent<LevelElements::Rotater>();
        rotater && rotater->isActiveAndEnabled() && rotater->WillTurn()) {
      // A turn is tolerated as long as the arc stays within drift. At 30 degrees per second, time
      // scale 1, 0.5 s and a distance of 1 the arc is about 0.26. The straight way is never longer
      // than the arc, so the estimate errs towards saying no. The time scale enters because until
      // is in real seconds.
      float radians = std::fabs(rotater->config().rotationSpeed) * Engine::Time::timeScale() * Engine::Mathf::Deg2Rad;
      if (radians * until * Engine::Vector3::Distance(body, up->position()) > drift) return false;
    }
  }
  return true;
}

void RegisterRackTemplates(Engine::TemplateRegistry& templates, const Core::Data::LevelContainer& levels) {
  // Read once and shared: the registered functions hold the shape and their rack by shared
  // pointer, since they are called after this function has returned.
  auto shape = std::make_shared<CupShape>(LoadCupShape());
  for (const auto& level : levels.Levels) {
    // Levels that share a directory are registered a single time; null levels and those without a
    // directory are passed over.
    if (!level || level->TemplateDir.empty() || templates.Has(level->TemplateDir)) continue;
    // Loaded and checked at registration, not when a rack is spawned, so spawning just builds from
    // data in memory.
    auto rack = std::make_shared<RackData>(LoadRack(level->TemplateDir));
    templates.Register(level->TemplateDir,
                       [shape, rack](Engine::Transform* parent) { return BuildRack(*shape, *rack, parent); });
  }
}

// Places the cups standing directly on the rack, once. A rack whose parent has no RackContainer
// returns before _applied is set, so a later call can still do the work.
void RackAim::Apply() {
  if (_applied) return;
  Engine::Transform* rack = transform();
  Engine::Transform* parent = rack->parent();
  RackContainer* container = parent ? parent->GetComponent<RackContainer>() : nullptr;
  if (!container) return;
  _applied = true;
  // Work in the container's raised pose: the rack may be lowered right now.
  Engine::Quaternion r = container->Rotation;
  Engine::Quaternion inv = r.inverse();
  Engine::Vector3 origin = container->RaisedPosition;
  for (int i = 0; i < rack->childCount(); ++i) {
    Engine::Transform* cup = rack->GetChild(i);
    Engine::Transform* main = cup->Find("Main");
    // Groups and fields are children of the rack too and are passed over here. Cups inside groups
    // get their turn in FixedUpdate.
    if (!main || !cup->GetComponent<Cup>()) continue;
    // Rack space = container space (the spawner puts racks at the container's origin).
    Engine::Vector3 local =
        rack->localRotation() * (cup->localPosition() + main->localPosition()) + rack->localPosition();
    // From here the path is container space to world, the aim search, and back again through the
    // inverse rotations, undone in the opposite order.
    Engine::Vector3 bodyWorld = origin + r * local;
    Engine::Vector3 pivotWorld = AimPivot(container->Launcher, bodyWorld, container->RimHeight);
    Engine::Vector3 pivotLocal =
        rack->localRotation().inverse() * (inv * (pivotWorld - origin) - rack->localPosition());
    // Has to be taken before the root moves. "Main" then gets what remains, so the two local
    // positions still add up to the same place: root z 3 with offset 0 becomes 2.6 and 0.4.
    Engine::Vector3 bodyLocal = cup->localPosition() + main->localPosition();
    cup->SetLocalPosition(pivotLocal);
    main->SetLocalPosition(bodyLocal - pivotLocal);
  }
  // Sets the grouped cups at once, without waiting for the next physics step. It works only
  // because _applied is already true.
  FixedUpdate();
}

// Grouped cups move with their group, so their pivot is searched again on each physics step.
// Before Apply has succeeded this does nothing.
void RackAim::FixedUpdate() {
  if (!_applied) return;
  Engine::Transform* rack = transform();
  Engine::Transform* parent = rack->parent();
  RackContainer* container = parent ? parent->GetComponent<RackContainer>() : nullptr;
  if (!container) return;
  // The container may be lowered now: the pivot is found where the body stands when it is up.
  Engine::Quaternion raised = container->Rotation;
  Engine::Vector3 now = parent->position();
  // The turn from the raised pose to the present one. Its inverse below takes the body to where it
  // would stand with the container up, and the turn itself brings the pivot back.
  Engine::Quaternion toNow = parent->rotation() * raised.inverse();
  for (int g = 0; g < rack->childCount(); ++g) {
    Engine::Transform* group = rack->GetChild(g);
    // Cups directly on the rack were placed by Apply and do not shift against it, so only groups
    // are searched.
    if (group->GetComponent<Cup>()) continue;
    for (int i = 0; i < group->childCount(); ++i) {
      Engine::Transform* cup = group->GetChild(i);
      Engine::Transform* main = cup->Find("Main");
      if (!main || !cup->GetComponent<Cup>()) continue;
      // Kept before the root is moved, because "Main" is its child and would be dragged along.
      // Putting it back afterwards keeps the visible cup still while the pivot shifts; otherwise
      // the body would creep a little further on each step.
      Engine::Vector3 body = main->position();
      Engine::Vector3 bodyRaised = container->RaisedPosition + toNow.inverse() * (body - now);
      Engine::Vector3 pivotRaised = AimPivot(container->Launcher, bodyRaised, container->RimHeight);
      cup->SetPosition(now + toNow * (pivotRaised - container->RaisedPosition));
      main->SetPosition(body);
    }
  }
}

// Each of the four objects may be null and is then skipped. The player's launcher comes from the
// caller, the enemy's from the table data.
void BuildTable(const TableData& table, Engine::Vector3 playerLauncher, Engine::GameObject* tableObject,
                Engine::GameObject* wallsObject, Engine::Transform* playerRackContainer,
                Engine::Transform* enemyRackContainer) {
  // The rim height the aim search uses is the full height of the same cup shape that racks are
  // built from.
  float rimHeight = LoadCupShape().Height;
  if (tableObject) {
    auto* top = tableObject->AddComponent<Engine::BoxCollider>();
    top->SetSize(table.Size);
    // Lowers the box by half its thickness, so that its upper face lies at the object's origin. A
    // thickness of 0.2 puts the centre at -0.1.
    top->SetCenter({0, -table.Size.y * 0.5f, 0});
    top->SetSharedMaterial(table.Material);
  }
  if (wallsObject) {
    for (const auto& wall : table.Walls) {
      Engine::GameObject* go = Engine::GameObject::Create(wall.Name, wallsObject->transform());
      go->SetLayer(wallsObject->layer());
      go->transform()->SetLocalPosition(wall.Center);
      auto* box = go->AddComponent<Engine::BoxCollider>();
      box->SetSize(wall.Size);
      box->SetSharedMaterial(table.WallMaterial);
    }
  }
  // Copies the container's position and rotation as they are at the call, so it must run after the
  // container is placed and while it is raised. An existing marker is filled in again, not
  // doubled.
  auto mark = [rimHeight](Engine::Transform* container, Engine::Vector3 launcher) {
    auto* marker = container->GetComponent<RackContainer>();
    if (!marker) marker = container->gameObject()->AddComponent<RackContainer>();
    marker->Launcher = launcher;
    marker->RaisedPosition = container->position();
    marker->Rotation = container->rotation();
    marker->RimHeight = rimHeight;
  };
  if (playerRackContainer) {
    playerRackContainer->SetPosition(table.PlayerRackContainerPosition);
    mark(playerRackContainer, playerLauncher);
  }
  if (enemyRackContainer) {
    enemyRackContainer->SetPosition(table.EnemyRackContainerPosition);
    // Turned before mark, which stores the rotation; the player's container keeps the rotation it
    // already has.
    enemyRackContainer->SetEulerAngles(table.EnemyRackContainerRotation);
    mark(enemyRackContainer, table.EnemyLauncherPosition);
  }
}

}  // namespace Core::Cups
