/*
 * Turns a JSON description of boards and environments into object templates.
 * RegisterThemeTemplates first reads and checks the file into local parts and meshes, then checks
 * that the catalogue's paths are covered, and registers factories last, so a failure on the way
 * leaves the registry untouched. The factories run later, when a template is instantiated, and
 * therefore own their part lists. Meshes and materials are made while reading and are shared by
 * the instances of a template.
 */
#include "game/themes/theme_templates.h"

#include <memory>
#include <set>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/rendering/material.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/resources/resources.h"
#include "game/data/asset_reader.h"
#include "game/data/material_container.h"
#include "game/data/theme_container.h"

namespace Core::Themes {

Engine::PrimitiveType ReadPrimitive(const Engine::DataNode& node) {
  std::string name = Data::ReadText(node);
  for (auto type : {Engine::PrimitiveType::Sphere, Engine::PrimitiveType::Capsule, Engine::PrimitiveType::Cylinder,
                    Engine::PrimitiveType::Cube, Engine::PrimitiveType::Plane, Engine::PrimitiveType::Quad})
    if (name == Engine::PrimitiveTypeName(type)) return type;
  // Nothing is returned after this line: the function counts on Fail throwing.
  node.Fail("must name a primitive (Sphere, Capsule, Cylinder, Cube, Plane, Quad)");
}

namespace {

struct Part {
  std::string name;
  std::shared_ptr<Engine::Mesh> mesh;
  std::shared_ptr<Engine::Material> material;
  Engine::Vector3 position;
  Engine::Vector3 scale;
};

// Zero is refused along with negative values. The failure goes to the member's own node, so the
// message names that member.
Engine::Vector3 PositiveScale(Data::AssetReader& r, const std::string& member) {
  Engine::DataNode node = r.Member(member);
  Engine::Vector3 v = Data::ReadVector3(node);
  if (v.x <= 0 || v.y <= 0 || v.z <= 0) node.Fail("must be greater than 0 on every axis");
  return v;
}

// Builds a root with one child per part, each placed and scaled relative to the root. A null tag
// leaves the root untagged.
Engine::GameObject* BuildParts(const std::string& rootName, const std::vector<Part>& parts, Engine::Transform* parent,
                               const char* tag) {
  Engine::GameObject* root = Engine::GameObject::Create(rootName, parent);
  if (tag) root->SetTag(tag);
  for (const Part& p : parts) {
    Engine::GameObject* go = Engine::GameObject::Create(p.name, root->transform());
    go->transform()->SetLocalPosition(p.position);
    go->transform()->SetLocalScale(p.scale);
    go->AddComponent<Engine::MeshFilter>()->SetSharedMesh(p.mesh);
    go->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(p.material);
  }
  return root;
}

// The failure is put on the section that lacks the entry, such as Environments, because the
// catalogue path has no node of its own in this file.
void RequireTemplate(const Engine::DataNode& where, const std::set<std::string>& made, const std::string& path) {
  if (!made.count(path)) where.Fail("has no template for the catalogue path \"" + path + "\"");
}

}  // namespace

void RegisterThemeTemplates(Engine::TemplateRegistry& templates, const Data::ThemeContainer& themes,
                            const Data::MaterialContainer& materials, const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  Data::AssetReader r(asset.Root());
  // Board meshes and environments share this set, so a path used in both sections fails as a
  // repeat too.
  std::set<std::string> made;

  // The board: its parts paint with the shared table materials.
  Engine::DataNode boardNode = r.Member("Board");
  Data::AssetReader board(boardNode);
  std::string boardName = board.NonEmptyText("Name");
  std::vector<Part> boardParts;
  for (const auto& item : board.Items("Parts")) {
    Data::AssetReader pr(item);
    Part p;
    p.name = pr.NonEmptyText("Name");
    Engine::DataNode materialNode = pr.Member("Material");
    std::string material = Data::ReadText(materialNode);
    // The part keeps the material the container holds at this moment, so the container must be
    // filled before registration; a material swapped in later would not reach the board.
    if (material == "Table01")
      p.material = materials.Table01;
    else if (material == "Table02")
      p.material = materials.Table02;
    else
      materialNode.Fail("must be Table01 or Table02");
    p.position = pr.Vector("Position");
    p.scale = PositiveScale(pr, "Scale");
    p.mesh = Engine::Mesh::CreatePrimitive(Engine::PrimitiveType::Cube);
    pr.Finish();
    boardParts.push_back(std::move(p));
  }
  board.Finish();

  // Board meshes: one shared mesh per template, so every use hands out the same mesh.
  Engine::DataNode meshesNode = r.Member("BoardMeshes");
  std::vector<std::pair<std::string, std::shared_ptr<Engine::Mesh>>> boardMeshes;
  for (const auto& item : meshesNode.Items()) {
    Data::AssetReader mr(item);
    std::string meshPath = mr.Path("Path");
    std::string meshName = mr.NonEmptyText("Mesh");
    auto mesh = Engine::Mesh::CreatePrimitive(ReadPrimitive(mr.Member("Primitive")));
    mesh->SetName(meshName);
    mr.Finish();
    if (!made.insert(meshPath).second) item.Fail("repeats the path \"" + meshPath + "\"");
    boardMeshes.emplace_back(meshPath, std::move(mesh));
  }

  struct EnvironmentTemplate {
    std::string path;
    std::vector<Part> parts;
  };
  std::vector<EnvironmentTemplate> environments;
  Engine::DataNode environmentsNode = r.Member("Environments");
  for (const auto& item : environmentsNode.Items()) {
    Data::AssetReader er(item);
    EnvironmentTemplate e;
    e.path = er.Path("Path");
    // One material serves the whole environment and is made here, not in the factory, so parts and
    // repeated instances share it.
    auto material = std::make_shared<Engine::Material>("Standard", e.path);
    material->SetColor(er.Rgba("Color"));
    for (const auto& partItem : er.Items("Parts")) {
      Data::AssetReader pr(partItem);
      Part p;
      p.name = pr.NonEmptyText("Name");
      p.mesh = Engine::Mesh::CreatePrimitive(ReadPrimitive(pr.Member("Primitive")));
      p.material = material;
      p.position = pr.Vector("Position");
      p.scale = PositiveScale(pr, "Scale");
      pr.Finish();
      e.parts.push_back(std::move(p));
    }
    er.Finish();
    if (!made.insert(e.path).second) item.Fail("repeats the path \"" + e.path + "\"");
    environments.push_back(std::move(e));
  }
  r.Finish();

  for (const std::string& p : themes.BoardMeshDirs) RequireTemplate(meshesNode, made, p);
  for (const std::string& p : themes.EnvironmentDirs) RequireTemplate(environmentsNode, made, p);

  // A catalogue without a board path gets no board template, though the Board section has been
  // read and checked all the same.
  if (!themes.BoardTemplateDir.empty())
    templates.Register(themes.BoardTemplateDir, [boardName, boardParts](Engine::Transform* parent) {
      return BuildParts(boardName, boardParts, parent, nullptr);
    });
  for (auto& [meshPath, mesh] : boardMeshes) {
    std::string objectName = mesh->name();
    // The mesh is captured with an initialiser because a C++17 lambda cannot capture a structured
    // binding by name.
    templates.Register(meshPath, [objectName, mesh = mesh](Engine::Transform* parent) {
      Engine::GameObject* go = Engine::GameObject::Create(objectName, parent);
      go->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
      return go;
    });
  }
  for (EnvironmentTemplate& e : environments) {
    // The root is named after the last path segment: in "Environments/Bar" the slash is at 12, so
    // the name starts at 13 and is "Bar". Without a slash, npos + 1 wraps to 0 and the whole path
    // is the name.
    std::string name = e.path.substr(e.path.rfind('/') + 1);
    // The parts are moved out but e.path is not, so the path is intact whichever argument is
    // evaluated first.
    templates.Register(e.path, [name, parts = std::move(e.parts)](Engine::Transform* parent) {
      return BuildParts(name, parts, parent, "Environment");
    });
  }
}

}  // namespace Core::Themes
