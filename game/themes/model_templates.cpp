/*
 * Turns the model file into object templates for cups and characters in three stages: read, check,
 * register. Reading builds meshes, materials and part lists in local vectors and gathers the paths
 * in one set. The check looks up in that set the paths that the store and the opponents name.
 * Registration comes last, so a fault thrown earlier leaves the registry untouched. The registered
 * functions hold shared pointers to what they need, so objects made from one template share their
 * meshes and materials.
 */
#include "game/themes/model_templates.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/resources/resources.h"
#include "game/data/asset_reader.h"
#include "game/data/enemy_visual_container.h"
#include "game/data/store_container.h"
#include "game/themes/theme_templates.h"

namespace Core::Themes {

namespace {

// Each name also forms the colour member read for a character: Body is read from BodyColor.
// ReadPart compares the three entries by index, so a further name has to be added there as well.
const char* const Paints[] = {"Body", "Accent", "Skin"};

// A part as read, its paint still a name, because the shared figure gets its colours per
// character.
struct FigurePart {
  std::string name;
  Engine::PrimitiveType primitive;
  std::string paint;
  Engine::Vector3 position;
  Engine::Vector3 scale;
};

// A part ready to be instantiated, with the paint name resolved to one character's material.
struct BuiltPart {
  std::string name;
  std::shared_ptr<Engine::Mesh> mesh;
  std::shared_ptr<Engine::Material> material;
  Engine::Vector3 position;
  Engine::Vector3 scale;
};

// "Racks/Rack300" gives "Rack300". Without a slash rfind returns npos, and npos + 1 wraps to 0,
// which keeps the whole text.
std::string LastSegment(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Used for the figure and for the extras, so both follow the same rules.
FigurePart ReadPart(const Engine::DataNode& item) {
  Data::AssetReader r(item);
  FigurePart p;
  p.name = r.NonEmptyText("Name");
  p.primitive = ReadPrimitive(r.Member("Primitive"));
  // The node is kept so that a fault is reported on this member and not on the whole part.
  Engine::DataNode paintNode = r.Member("Paint");
  p.paint = Data::ReadText(paintNode);
  if (p.paint != Paints[0] && p.paint != Paints[1] && p.paint != Paints[2])
    paintNode.Fail("must be Body, Accent or Skin");
  p.position = r.Vector("Position");
  Engine::DataNode scaleNode = r.Member("Scale");
  p.scale = Data::ReadVector3(scaleNode);
  // A zero would flatten the part and a negative value would mirror it.
  if (p.scale.x <= 0 || p.scale.y <= 0 || p.scale.z <= 0) scaleNode.Fail("must be greater than 0 on every axis");
  r.Finish();
  return p;
}

std::shared_ptr<Engine::Mesh> NamedPrimitive(Engine::PrimitiveType type, const std::string& name) {
  auto mesh = Engine::Mesh::CreatePrimitive(type);
  mesh->SetName(name);
  return mesh;
}

// The fault is reported on the list that lacks the path, since the path itself comes from the
// store or the opponents.
void RequireTemplate(const Engine::DataNode& where, const std::set<std::string>& made, const std::string& path) {
  if (!made.count(path)) where.Fail("has no template for the catalogue path \"" + path + "\"");
}

}  // namespace

void RegisterModelTemplates(Engine::TemplateRegistry& templates, const Data::StoreContainer& store,
                            const Data::EnemyVisualContainer& opponents, const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  Data::AssetReader r(asset.Root());
  // Holds cup and character paths together, because both go into the same registry and may not
  // share one.
  std::set<std::string> made;

  struct CupTemplate {
    std::string path;
    std::shared_ptr<Engine::Mesh> mesh;
    std::shared_ptr<Engine::Material> material;
  };
  std::vector<CupTemplate> cups;
  Engine::DataNode cupsNode = r.Member("Cups");
  for (const auto& item : cupsNode.Items()) {
    Data::AssetReader cr(item);
    CupTemplate c;
    c.path = cr.Path("Path");
    std::string meshName = cr.NonEmptyText("Mesh");
    c.mesh = NamedPrimitive(ReadPrimitive(cr.Member("Primitive")), meshName);
    c.material = std::make_shared<Engine::Material>("Standard", c.path);
    c.material->SetColor(cr.Rgba("Color"));
    cr.Finish();
    // insert gives false for a path already present, so one call both tests and records it.
    if (!made.insert(c.path).second) item.Fail("repeats the path \"" + c.path + "\"");
    cups.push_back(std::move(c));
  }

  // The figure every character shares; one mesh per part, shared by all characters.
  std::vector<FigurePart> figure;
  std::map<std::string, std::shared_ptr<Engine::Mesh>> figureMeshes;
  Engine::DataNode figureNode = r.Member("Figure");
  for (const auto& item : figureNode.Items()) {
    FigurePart p = ReadPart(item);
    // The name is the key in figureMeshes; a second part of that name would replace the first
    // one's mesh.
    if (figureMeshes.count(p.name)) item.Fail("repeats the part name \"" + p.name + "\"");
    figureMeshes[p.name] = NamedPrimitive(p.primitive, "Figure_" + p.name);
    figure.push_back(std::move(p));
  }

  struct CharacterTemplate {
    std::string path;
    std::vector<BuiltPart> parts;
  };
  std::vector<CharacterTemplate> characters;
  Engine::DataNode charactersNode = r.Member("Characters");
  for (const auto& item : charactersNode.Items()) {
    Data::AssetReader chr(item);
    CharacterTemplate ch;
    ch.path = chr.Path("Path");
    // One material per paint and character: parts of a character with the same paint share it, and
    // other characters keep their own colours.
    std::map<std::string, std::shared_ptr<Engine::Material>> paints;
    for (const char* paint : Paints) {
      auto material = std::make_shared<Engine::Material>("Standard", ch.path + "/" + paint);
      material->SetColor(chr.Rgba(std::string(paint) + "Color"));
      paints[paint] = std::move(material);
    }
    // Neither lookup can miss: figure and figureMeshes are filled together, and ReadPart lets
    // through just the three paint names.
    for (const FigurePart& p : figure)
      ch.parts.push_back({p.name, figureMeshes.at(p.name), paints.at(p.paint), p.position, p.scale});
    std::string model = LastSegment(ch.path);
    // Extras get meshes of their own, named by model and part: "Hat" under a path ending in
    // "Robot" becomes "Robot_Hat".
    for (const auto& extraItem : chr.Items("Extras", true)) {
      FigurePart p = ReadPart(extraItem);
      ch.parts.push_back(
          {p.name, NamedPrimitive(p.primitive, model + "_" + p.name), paints.at(p.paint), p.position, p.scale});
    }
    chr.Finish();
    if (!made.insert(ch.path).second) item.Fail("repeats the path \"" + ch.path + "\"");
    characters.push_back(std::move(ch));
  }
  r.Finish();

  // Has to follow both loops, as the set of paths is complete only then.
  for (const auto& cup : store.Cups) RequireTemplate(cupsNode, made, cup->MeshDir);
  for (const auto& skin : store.Skins) RequireTemplate(charactersNode, made, skin->TemplateDir);
  for (const std::string& p : opponents.EnemyDirs()) RequireTemplate(charactersNode, made, p);

  for (CupTemplate& c : cups) {
    std::string name = LastSegment(c.path);
    templates.Register(c.path, [name, mesh = c.mesh, material = c.material](Engine::Transform* parent) {
      Engine::GameObject* go = Engine::GameObject::Create(name, parent);
      go->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
      go->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
      return go;
    });
  }
  for (CharacterTemplate& ch : characters) {
    std::string name = LastSegment(ch.path);
    // The parts move into the function, while ch.path stays intact for the registration.
    templates.Register(ch.path, [name, parts = std::move(ch.parts)](Engine::Transform* parent) {
      Engine::GameObject* root = Engine::GameObject::Create(name, parent);
      for (const BuiltPart& p : parts) {
        Engine::GameObject* go = Engine::GameObject::Create(p.name, root->transform());
        // Local to the root, so the figure keeps its shape wherever the root is placed.
        go->transform()->SetLocalPosition(p.position);
        go->transform()->SetLocalScale(p.scale);
        go->AddComponent<Engine::MeshFilter>()->SetSharedMesh(p.mesh);
        go->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(p.material);
      }
      return root;
    });
  }
}

}  // namespace Core::Themes
