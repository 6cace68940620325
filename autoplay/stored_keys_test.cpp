/*
 * Plays three matches through the screens on an in-memory preference store, then checks the keys
 * left behind in both directions. Each stored key must match an entry of one table, either exactly
 * or by its prefix, and four keys that a career must write have to be present. The store is
 * created outside the game's scope, so its keys are read only once the game is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "autoplay/screen_autoplay.h"
#include "boot/headless_game.h"
#include "engine/prefs/preferences_store.h"
#include "framework/audio/audio_manager.h"
#include "framework/vibration/vibration.h"
#include "game/flow/bonus_level_controller.h"
#include "game/players/default_enemy_ai_strategy.h"
#include "meta/progression/stats_controller.h"
#include "meta/screens/gift_screens.h"
#include "meta/tutorial/tutorial_controller.h"
#include "meta/user/user_data_controller.h"

// Every preference key the game stores, and who writes it: a key that appears unseen in a played
// career fails here, so docs/MODULES.md and old players' files cannot silently drift apart.

namespace {

struct KeyOwner {
  std::string key;
  const char* owner;
  // Set only for families whose full key names are not listed one by one; otherwise the whole key
  // must match.
  bool prefix = false;  // a family of keys sharing the start
};

// A new preference key needs a row here, or the test below fails as soon as a played career stores
// it.
const std::vector<KeyOwner>& GameKeys() {
  using Core::Data::User::UserDataController;
  // Static, so the pointers OwnerOf returns into this vector stay valid after the call.
  static const std::vector<KeyOwner> keys = {
      {UserDataController::UserDataKey, "meta/user: the player's record"},
      {UserDataController::SelectedFlagKey, "meta/user: the chosen flag"},
      {Core::Controller::Game::StatsController::LevelResultKey, "meta/progression: the last results"},
      {Core::Ai::DefaultEnemyAiStrategy::TotalAiPointKey, "game/players: the opponent's points"},
      {Core::Controller::Game::BonusLevelController::ShouldPlayBonusKey, "game/flow: a bonus level is due"},
      {Tutorial::TutorialController::CompletedCheckKey, "meta/tutorial: the tutorial is done"},
      {Tutorial::TutorialController::CurrentStepKey, "meta/tutorial: the step reached"},
      {Core::UI::Screen::FormationPrizeScreen::IsFormationGivenInFirstTimeKey,
       "meta/screens: the first formation prize"},
      {Vennik::Vibration::VibrationStatusKey, "framework/vibration: vibration on or off"},
      {Vennik::AudioSystem::Scripts::AudioManager::MasterVolumeKey, "framework/audio: volumes and mute"},
      {Vennik::AudioSystem::Scripts::AudioManager::BackgroundMusicVolumeKey, "framework/audio: volumes and mute"},
      {Vennik::AudioSystem::Scripts::AudioManager::SoundEffectVolumeKey, "framework/audio: volumes and mute"},
      {Vennik::AudioSystem::Scripts::AudioManager::MuteKey, "framework/audio: volumes and mute"},
      // The SDK's own (sdk/core/storage_test.cpp pins their names) and the platform stand-ins'.
      {"Orv.", "sdk: records, consent, rate-us, conversion values", true},
      {"VUP.", "sdk/core: the VIP user flag", true},
      {"Platform.", "platform/device: device and advertising ids", true},
      {"cons", "sdk_prompts/consent: the consent platform's answer"},
  };
  return keys;
}

const KeyOwner* OwnerOf(const std::string& key) {
  // rfind with position 0 can match only at the start: "Orv.x" belongs to "Orv.", "My.Orv.x" does
  // not. "cons" is no prefix, so "consent" would not match it.
  for (const KeyOwner& k : GameKeys())
    if (k.prefix ? key.rfind(k.key, 0) == 0 : key == k.key) return &k;
  return nullptr;
}

TEST(StoredKeys, ACareerStoresOnlyKeysWithAKnownOwner) {
  std::shared_ptr<Engine::PreferencesStore> store(Engine::PreferencesStore::Open(":memory:"));
  {
    Core::Boot::HeadlessGame game({5, store, std::string(CUPDUEL_SOURCE_DIR) + "/data"});
    Core::Autoplay::ScriptedPlayer::Options play;
    play.matches = 3;
    // Declared after the game, so it is destroyed first, while the runtime it was given still
    // exists.
    Core::Autoplay::ScreenAutoplay autoplay(game.Runtime(), play);
    // The limit is 60 * 60 * 15 * 3 = 162,000 frames, fifteen minutes a match at 60 frames a
    // second. Running out ends the test here, before the key checks.
    ASSERT_TRUE(game.FramesUntil(
        [&] {
          autoplay.Step();
          return autoplay.Finished();
        },
        60L * 60 * 15 * play.matches));
  }
  // Read after the block, so keys written while the game shuts down count too.
  std::vector<std::string> stored = store->Keys();
  for (const std::string& key : stored) EXPECT_NE(OwnerOf(key), nullptr) << "no known owner stores " << key;
  // What every career writes: the player's record, results, the opponent's points, the tutorial.
  for (const char* key : {"UserDataKey", "LevelResultKey", "TotalAiPointKey", "CompletedCheckKey"})
    EXPECT_NE(std::find(stored.begin(), stored.end(), key), stored.end()) << key << " was not stored";
}

}  // namespace
