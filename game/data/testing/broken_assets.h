#pragma once
// Test support: a copy of the authored data assets in a temporary folder (the asset directory
// while it lives), and a check that a loader refuses each broken file, naming it and the member.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/resources/resources.h"

namespace Core::Data::Testing {

class AuthoredDataCopy : public ::testing::Test {
 protected:
  Engine::Testing::TemporaryFolder folder{"cupduel-assets"};
  const std::filesystem::path dir = folder.Path();
  void SetUp() override {
    std::filesystem::copy(std::filesystem::path(CUPDUEL_SOURCE_DIR) / "data", dir,
                          std::filesystem::copy_options::recursive);
    Engine::Resources::SetAssetDirectory(dir.string());
  }
  void TearDown() override { Engine::Resources::SetAssetDirectory(""); }
  nlohmann::json Read(const std::string& file) const { return nlohmann::json::parse(std::ifstream(dir / file)); }
  void Write(const std::string& file, const nlohmann::json& j) const { std::ofstream(dir / file) << j.dump(2); }

  struct BrokenAsset {
    std::string name;  // what the case breaks, for the trace
    const char* file;
    std::function<void(nlohmann::json&)> breakIt;
    const char* member;  // fragment the error must hold besides the file name
  };
  // Breaks each case's file in turn: `load` must refuse it with a data error naming the file and
  // the member; the file is restored after each case, and `load` accepts the whole set again.
  void ExpectEachRefused(const std::vector<BrokenAsset>& cases, const std::function<void()>& load) const {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name.empty() ? std::string(c.file) : c.name);
      nlohmann::json original = Read(c.file);
      nlohmann::json broken = original;
      c.breakIt(broken);
      Write(c.file, broken);
      try {
        load();
        ADD_FAILURE() << "accepted";
      } catch (const Engine::DataError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find(std::filesystem::path(c.file).filename().string()), std::string::npos) << what;
        EXPECT_NE(what.find(c.member), std::string::npos) << what;
      }
      Write(c.file, original);
    }
    EXPECT_NO_THROW(load()) << "every case restored its file";
  }
};

}  // namespace Core::Data::Testing
