/*
 * Hands the loaded catalogues to the registrars that build templates from them, and skips a
 * registrar when a container it would dereference is null.
 */
#include "boot/catalogue_templates.h"

#include "game/cups/rack.h"
#include "game/data/game_assets.h"
#include "game/themes/model_templates.h"
#include "game/themes/theme_templates.h"

namespace Core::Boot {

void RegisterCatalogueTemplates(Engine::TemplateRegistry& templates, const Data::GameAssets& assets) {
  if (assets.Levels) Cups::RegisterRackTemplates(templates, *assets.Levels);
  // Both containers are dereferenced, so one without the other registers nothing.
  if (assets.Themes && assets.Materials) Themes::RegisterThemeTemplates(templates, *assets.Themes, *assets.Materials);
  if (assets.Store && assets.EnemyVisuals)
    Themes::RegisterModelTemplates(templates, *assets.Store, *assets.EnemyVisuals);
}

}  // namespace Core::Boot
