#pragma once
// Every object template a catalogue names: racks (levels and formations), the board, board meshes
// and environments, the store's cup designs and skins, and the opponent models.

namespace Engine {
class TemplateRegistry;
}
namespace Core::Data {
struct GameAssets;
}

namespace Core::Boot {

// Throws Engine::DataError naming the file and member when an authored template file is faulty or
// lacks a path one of the catalogues names.
void RegisterCatalogueTemplates(Engine::TemplateRegistry& templates, const Data::GameAssets& assets);

}  // namespace Core::Boot
