/*
 * Loads all the game's data assets in dependency order and checks the nickname text. Catalogues
 * that others refer to come first, and their results are passed on to the loaders that need them.
 * A failure leaves Load by exception, so no half-filled GameAssets is returned.
 */
#include "game/data/game_assets.h"

#include "engine/core/bounded_json.h"
#include "game/data/asset_reader.h"

namespace Core::Data {

std::vector<std::string> ParseNicknames(const std::string& text, const std::string& file) {
  nlohmann::json json;
  try {
    json = Engine::Json::Parse(text);
  } catch (const Engine::JsonError& e) {
    // A syntax error is rethrown as DataError with the file in front, so callers handle one error
    // type for bad JSON and bad content alike.
    throw Engine::DataError(file + ": " + e.what());
  }
  Engine::DataNode root(json, file, "");
  if (!json.is_array()) root.Fail("has the wrong type: expected a list of nicknames");
  RequireNonEmpty(root);
  std::vector<std::string> out;
  for (const auto& n : root.Items()) {
    std::string nickname = ReadText(n);
    if (nickname.empty()) n.Fail("must not be empty");
    out.push_back(std::move(nickname));
  }
  return out;
}

GameAssets GameAssets::Load(const GameAssetPaths& paths) {
  GameAssets a;
  // Catalogues first: the settings refer to them.
  a.Levels = LoadLevelContainer(paths.LevelContainerPath);
  // Needs Levels loaded, as each formation's level id is looked up there.
  a.Formations = LoadFormationContainer(paths.FormationContainerPath, a.Levels.get());
  a.Store = LoadStoreContainer(paths.StoreContainerPath);
  a.Ranks = LoadRankContainer(paths.RankContainerPath);
  a.Themes = LoadThemeContainer(paths.ThemeContainerPath);
  a.Flags = LoadFlagContainer(paths.FlagContainerPath);
  a.Materials = LoadMaterialContainer(paths.MaterialContainerPath);
  a.EnemyVisuals = LoadEnemyVisualContainer(paths.EnemyVisualContainerPath);
  // The largest rack sets the lower limit for EnemyMaxHealth.
  a.Settings = LoadGameSettings(paths.GameSettingsPath, a.Levels->MaxCupCount());
  a.Ai = LoadAiSettings(paths.AiSettingsPath);
  a.Rewards = LoadRewardSettings(paths.RewardSettingsPath, a.Formations.get());
  a.Force = LoadForceCalculationSettings(paths.ForceCalculationSettingsPath);
  a.NicknameJson = Engine::Resources::LoadText(paths.NicknameFilePath);
  // Called only for its checks: the parsed list is dropped, and NicknameJson keeps the raw text.
  ParseNicknames(a.NicknameJson, Engine::Resources::AssetDirectory() + "/" + paths.NicknameFilePath);
  return a;
}

}  // namespace Core::Data
