#pragma once
// Authored physics of the match: the table, its walls, the cup's shape and every rack.
//
// data/Environment/Table.json  the table top (its surface at y = 0), the walls, their materials,
//                              the rack containers' places and the opponent's launch point.
// data/Environment/Cup.json    the cup: a ring of wall boxes on a base, a trigger filling the
//                              inside below the rim, and the surface material.
// data/Racks/Rack<id>.json     a rack: "Place" (where the cups sit in the rack container, the
//                              container's forward pointing away from the thrower) and "Cups",
//                              each {"Position": [x, z], "Kind": "Default" | "Bonus" | "Blocker" |
//                              "TimeToggle" | "Linked", plus the kind's own settings, and
//                              "Group": the index of the group it rides}. Optional "Groups":
//                              carriers that move what rides them, each {"Pivot": [x, z] and any
//                              of "Mover", "Rotater", "Scaler"}. Optional "Fields": force volumes,
//                              each {"Kind": "ForceField" (a sphere, "Radius") | "AreaEffector" (a
//                              box, "Size", "FieldDirection"), "Position": [x, y, z],
//                              "FieldStrength", and either "Group" or "Follow" (a cup's index)}.
//                              Fields catch the balls' layer.
//
// A rack template ("Racks/Rack<id>") builds a root named after the rack holding one cup object per
// entry; every cup object carries a kinematic rigid body, so moving the rack carries the cups.
//
// Aim point: the opponent lobs at 45 degrees toward a point half a unit beyond a cup's position,
// and the lob solver it uses lands long and turns its heading away from the world's +z axis for
// cups off the centre line. So a cup object's position (its pivot, which the aim reads) is placed
// where such a lob, thrown from the launch point of the container's side, comes down through the
// rim's height right over the authored cup: the body sits at the authored place and the pivot a
// little toward the thrower. Each rack container carries a RackContainer naming that launch point;
// a rack placed elsewhere keeps its pivots on its bodies.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/physic_material.h"
#include "game/level_elements/motion_elements.h"

namespace Engine {
class GameObject;
class TemplateRegistry;
class Transform;
}  // namespace Engine

namespace Core::Data {
class LevelContainer;
}

class Cup;

namespace Core::Cups {

struct BoxData {
  std::string Name;
  Engine::Vector3 Center;
  Engine::Vector3 Size;
};

struct TableData {
  Engine::Vector3 Size;  // the top's full size; its surface is at y = 0
  std::shared_ptr<Engine::PhysicMaterial> Material;
  std::vector<BoxData> Walls;
  std::shared_ptr<Engine::PhysicMaterial> WallMaterial;
  // Containers of the rack the player throws at and of the player's own rack.
  Engine::Vector3 PlayerRackContainerPosition;
  Engine::Vector3 EnemyRackContainerPosition;
  Engine::Vector3 EnemyRackContainerRotation;  // Euler degrees
  Engine::Vector3 EnemyLauncherPosition;       // where the opponent throws from
};

struct CupShape {
  float Height = 0.55f;       // rim above the base's bottom
  float InnerRadius = 0.28f;  // of the opening
  float WallThickness = 0.04f;
  int WallSegments = 16;
  float BaseThickness = 0.04f;
  float OpeningDepth = 0.2f;  // the trigger's top lies this far below the rim
  std::shared_ptr<Engine::PhysicMaterial> Material;
};

enum class CupKind { Default, Bonus, Blocker, TimeToggle, Linked };

struct CupData {
  Engine::Vector3 Position;  // in the rack, Place included
  CupKind Kind = CupKind::Default;
  // Bonus
  float MinScale = 0.5f;
  float MaxScale = 1.0f;
  // Blocker and time toggle
  float Delay = 0.0f;
  float WaitTimeAtTop = 1.0f;
  float WaitTimeAtBottom = 1.0f;
  float Duration = 0.5f;
  Engine::Vector3 ToggleOffset;
  // Linked: the index of the cup whose hit opens this one
  int LinkedTo = -1;
  // The group the cup rides; -1 stands on the rack.
  int Group = -1;
};

// A carrier of cups and fields: its elements move it about its pivot, and with it what it carries.
struct GroupData {
  Engine::Vector3 Pivot;  // in the rack, Place included
  std::optional<LevelElements::Mover::Config> Mover;
  std::optional<LevelElements::Rotater::Config> Rotater;
  std::optional<LevelElements::Scaler::Config> Scaler;
};

enum class FieldKind { ForceField, AreaEffector };

struct FieldData {
  FieldKind Kind = FieldKind::ForceField;
  Engine::Vector3 Position;  // in the rack, Place included
  float FieldStrength = 1.0f;
  float Radius = 0.5f;                                          // force field
  Engine::Vector3 Size = Engine::Vector3::one();                // area effector
  Engine::Vector3 FieldDirection = Engine::Vector3::forward();  // area effector, normalised
  int Group = -1;                                               // the group it rides
  int Follow = -1;                                              // the cup whose body it follows
};

struct RackData {
  int Id = 0;
  Engine::Vector3 Place;
  std::vector<CupData> Cups;
  std::vector<GroupData> Groups;
  std::vector<FieldData> Fields;
};

const char* CupKindName(CupKind kind);

TableData LoadTable(const std::string& path = "Environment/Table");
CupShape LoadCupShape(const std::string& path = "Environment/Cup");
// Throws Engine::DataError naming the file and the member.
RackData LoadRack(const std::string& path);
std::string RackDataPath(int levelId);

// One cup object of that kind at the local position under parent (not injected; the container
// injects the rack it instantiates).
// pivot: where the cup object stands; the body sits at data.Position (both in parent space).
Engine::GameObject* BuildCup(const CupShape& shape, const CupData& data, Engine::Transform* parent);
Engine::GameObject* BuildCup(const CupShape& shape, const CupData& data, Engine::Vector3 pivot,
                             Engine::Transform* parent);
// The pivot for a cup whose body is at `body`, thrown at from `launcher` (rack space).
Engine::Vector3 AimPivot(Engine::Vector3 launcher, Engine::Vector3 body, float rimHeight,
                         Engine::Vector3 gravity = {0, -9.81f, 0});
Engine::GameObject* BuildRack(const CupShape& shape, const RackData& rack, Engine::Transform* parent);

// Whether a ball coming down into the cup `ahead` real seconds from now (give or take `margin`)
// finds it open with its body where it stands now: a linked cup opened, a blocker folded away, a
// time toggle at rest at its first place, and every group carrying it holding still (a turning
// group carrying its body less than `drift` away meanwhile).
bool TakesBallAfter(const Cup& cup, float ahead, float margin = 0.1f, float drift = 0.05f);
// Whether the groups carrying the cup hold it still for `seconds` (real) from now, a turning
// group carrying it less than `drift` away.
bool StaysPut(const Cup& cup, float seconds, float drift = 0.05f);

// Registers one template per rack path of the catalogue, each from its authored rack file (read
// now, so a broken rack stops the start).
void RegisterRackTemplates(Engine::TemplateRegistry& templates, const Core::Data::LevelContainer& levels);

// Gives the scene's table and walls their authored colliders, and places the rack containers with
// the launch points that throw at them (the player's launcher for the far rack, the opponent's
// launch point for the player's own rack).
void BuildTable(const TableData& table, Engine::Vector3 playerLauncher, Engine::GameObject* tableObject,
                Engine::GameObject* wallsObject, Engine::Transform* playerRackContainer,
                Engine::Transform* enemyRackContainer);

// On a rack container: where its racks are thrown at from, and its raised pose.
class RackContainer : public Engine::Component {
 public:
  Engine::Vector3 Launcher;        // world
  Engine::Vector3 RaisedPosition;  // world position of the container when its rack is up
  Engine::Quaternion Rotation;
  float RimHeight = 0.6f;
};

// On a rack's root: places every cup's aim pivot once, when the first cup starts in a container.
// Cups that ride a group have theirs placed again at every physics step, as the group carries
// them about (a turning group would otherwise turn the pivot to the body's far side).
class RackAim : public Engine::Component {
 public:
  void Apply();
  bool Applied() const { return _applied; }
  void FixedUpdate() override;

 private:
  bool _applied = false;
};

}  // namespace Core::Cups
