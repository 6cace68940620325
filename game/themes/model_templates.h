#pragma once
// The object templates of the store's cup designs and of the character models (skins and
// opponents). data/Models/ModelTemplates.json describes them: a cup design is one object whose
// root carries its named mesh; a character is the shared figure of primitive parts painted in
// its colours, plus its own extra parts.

#include <string>

namespace Engine {
class TemplateRegistry;
}
namespace Core::Data {
class StoreContainer;
class EnemyVisualContainer;
}  // namespace Core::Data

namespace Core::Themes {

inline constexpr const char* ModelTemplatesPath = "Models/ModelTemplates";

// Registers one template per cup design and per character. Throws Engine::DataError naming the
// file and member when the file breaks a rule or when a store or opponent path has no template in
// it; nothing is registered then.
void RegisterModelTemplates(Engine::TemplateRegistry& templates, const Data::StoreContainer& store,
                            const Data::EnemyVisualContainer& opponents, const std::string& path = ModelTemplatesPath);

}  // namespace Core::Themes
