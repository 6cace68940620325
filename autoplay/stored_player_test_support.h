/*
 * Boots a headless game once on an in-memory store, lets the caller change the player's record as
 * JSON, and returns the store for the game under test.
 */
#pragma once
// A stored player for the whole-game tests: a first boot writes the record, the test edits it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "boot/headless_game.h"
#include "engine/prefs/preferences_store.h"
#include "meta/user/user_data_controller.h"

namespace Core::Autoplay::Testing {

inline std::shared_ptr<Engine::PreferencesStore> StoreWithPlayer(const std::function<void(nlohmann::json&)>& edit) {
  std::shared_ptr<Engine::PreferencesStore> store(Engine::PreferencesStore::Open(":memory:"));
  {
    // The scope ends this game before the record is read, so it cannot write over the edit.
    Boot::HeadlessGame::Options options;
    options.store = store;
    options.assetDirectory = std::string(CUPDUEL_SOURCE_DIR) + "/data";
    Boot::HeadlessGame first(options);
    // EXPECT, since gtest's ASSERT macros cannot return from a function with a result.
    EXPECT_TRUE(first.Boot()) << "the first boot writes the record";
  }
  const char* key = Data::User::UserDataController::UserDataKey;
  auto record = nlohmann::json::parse(store->GetString(key, "{}"));
  edit(record);
  store->SetString(key, record.dump());
  return store;
}

}  // namespace Core::Autoplay::Testing
