#pragma once
// The object templates of the looks: the table board, the board meshes and the environments.
// data/Themes/ThemeTemplates.json describes them as parts made of primitive meshes.

#include <string>

namespace Engine {
class TemplateRegistry;
class DataNode;
enum class PrimitiveType;
}  // namespace Engine
namespace Core::Data {
class ThemeContainer;
class MaterialContainer;
}  // namespace Core::Data

namespace Core::Themes {

inline constexpr const char* ThemeTemplatesPath = "Themes/ThemeTemplates";

// Registers the board template at BoardTemplateDir, one template per board mesh and one per
// environment. Throws Engine::DataError naming the file and member when the file breaks a rule or
// when a path of the catalogue has no template in it. Board parts paint with the shared table
// materials, so the colour themes reach them.
// The primitive a member names (Sphere, Capsule, Cylinder, Cube, Plane, Quad); fails the node otherwise.
Engine::PrimitiveType ReadPrimitive(const Engine::DataNode& node);

void RegisterThemeTemplates(Engine::TemplateRegistry& templates, const Data::ThemeContainer& themes,
                            const Data::MaterialContainer& materials, const std::string& path = ThemeTemplatesPath);

}  // namespace Core::Themes
