#pragma once
// Every settings and catalogue asset of the game, loaded once and checked against each other
// (formations name levels, gift formations name formations, health fits the largest rack).
// The same objects go to start-up (remote configuration writes into them) and to the installers.

#include <memory>
#include <string>
#include <vector>

#include "engine/resources/resources.h"
#include "game/data/ai_settings.h"
#include "game/data/enemy_visual_container.h"
#include "game/data/flag_container.h"
#include "game/data/force_calculation_settings.h"
#include "game/data/formation_container.h"
#include "game/data/game_settings.h"
#include "game/data/level_container.h"
#include "game/data/material_container.h"
#include "game/data/rank_container.h"
#include "game/data/reward_settings.h"
#include "game/data/store_container.h"
#include "game/data/theme_container.h"

namespace Core::Data {

// Resources paths of the assets (under the asset folder, ".json" implied).
struct GameAssetPaths {
  std::string GameSettingsPath = "Settings/GameSettings";
  std::string AiSettingsPath = "Settings/AiSettings";
  std::string RewardSettingsPath = "Settings/RewardSettings";
  std::string ForceCalculationSettingsPath = "Settings/ForceCalculationSettings";
  std::string LevelContainerPath = "Catalogues/LevelContainer";
  std::string StoreContainerPath = "Catalogues/StoreContainer";
  std::string FormationContainerPath = "Catalogues/FormationContainer";
  std::string RankContainerPath = "Catalogues/RankContainer";
  std::string ThemeContainerPath = "Catalogues/ThemeContainer";
  std::string FlagContainerPath = "Catalogues/FlagContainer";
  std::string MaterialContainerPath = "Catalogues/MaterialContainer";
  std::string EnemyVisualContainerPath = "Catalogues/EnemyVisualContainer";
  // A text asset (bare JSON array of strings), bound as text under BindingIds::NicknameJsonFile.
  std::string NicknameFilePath = "Catalogues/Nicknames.json";
};

struct GameAssets {
  std::shared_ptr<GameSettings> Settings;
  std::shared_ptr<AiSettings> Ai;
  std::shared_ptr<RewardSettings> Rewards;
  std::shared_ptr<ForceCalculationSettings> Force;
  std::shared_ptr<LevelContainer> Levels;
  std::shared_ptr<StoreContainer> Store;
  std::shared_ptr<FormationContainer> Formations;
  std::shared_ptr<RankContainer> Ranks;
  std::shared_ptr<ThemeContainer> Themes;
  std::shared_ptr<FlagContainer> Flags;
  std::shared_ptr<MaterialContainer> Materials;
  std::shared_ptr<EnemyVisualContainer> EnemyVisuals;
  std::string NicknameJson;

  // Throws Engine::DataError naming the file and the member of the first problem.
  static GameAssets Load(const GameAssetPaths& paths = {});
};

// The nickname list of a text asset: a non-empty JSON array of non-empty strings.
std::vector<std::string> ParseNicknames(const std::string& text, const std::string& file);

}  // namespace Core::Data
