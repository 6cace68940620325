/*
 * Exercises asset loading against real files in a temporary folder, which the fixture installs as
 * the asset directory before each test and uninstalls afterwards. The tests write small JSON or
 * text files, load them through Resources, and check either the values or the text of the
 * DataError thrown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/testing/temporary_folder.h"
#include "engine/resources/resources.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

class ResourcesTest : public ::testing::Test {
 protected:
  // Must stay above dir, which is initialised from it: members are built in declaration order.
  Engine::Testing::TemporaryFolder folder{"cupduel-assets"};
  const std::filesystem::path dir = folder.Path();
  void SetUp() override { Resources::SetAssetDirectory(dir.string()); }
  // The override is process-wide; emptying it keeps this folder from leaking into later tests.
  void TearDown() override { Resources::SetAssetDirectory(""); }
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir / rel).parent_path());
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before a test loads it.
    std::ofstream(dir / rel) << text;
  }
};

TEST_F(ResourcesTest, LoadsNestedMembersWithTypes) {
  Write("Settings/GameSettings.json", R"({"EnemyMaxHealth": 100, "Houses": [{"Levels": [301, 302]}]})");
  DataAsset asset = Resources::Load("Settings/GameSettings");
  DataNode root = asset.Root();
  EXPECT_EQ(root.Get<int>("EnemyMaxHealth"), 100);
  EXPECT_EQ(root["Houses"][0]["Levels"][1].As<int>(), 302);
  // The fallback covers only an absent member; one present with the wrong type would still throw.
  EXPECT_EQ(root.Get<int>("Missing", 9), 9);
  EXPECT_EQ(root["Houses"].Items().size(), 1u);
}

TEST_F(ResourcesTest, ErrorsNameTheFileAndTheMember) {
  Write("A.json", R"({"Houses": [{"Levels": "oops"}], "Count": "three"})");
  Write("Broken.json", R"({"x": )");
  // The 100000 nested arrays are well-formed JSON, so only the depth limit can reject them, not a
  // syntax error.
  Write("Deep.json", "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  struct Case {
    std::function<void()> action;
    std::string fileFragment;
    std::string memberFragment;
  };
  std::vector<Case> cases = {
      {[] { Resources::Load("Nope"); }, "Nope.json", "missing data asset"},
      {[] { Resources::Load("Broken"); }, "Broken.json", "not valid JSON"},
      {[] { Resources::Load("Deep"); }, "Deep.json", "nests deeper than"},
      {[] { Resources::Load("A").Root().Get<int>("Absent"); }, "A.json", "'Absent'"},
      {[] { Resources::Load("A").Root().Get<int>("Count"); }, "A.json", "'Count' has the wrong type"},
      {[] { Resources::Load("A").Root()["Houses"][0]["Levels"].Items(); }, "A.json",
       "'Houses[0].Levels' is not an array"},
      {[] { Resources::Load("A").Root()["Houses"][3]; }, "A.json", "has no element 3"},
      {[] { Resources::Load("../etc/passwd"); }, "passwd", "inside the asset folder"},
  };
  for (auto& c : cases) {
    try {
      c.action();
      // Records a failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.memberFragment;
    } catch (const DataError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(c.fileFragment), std::string::npos) << what;
      EXPECT_NE(what.find(c.memberFragment), std::string::npos) << what;
    }
  }
}

TEST_F(ResourcesTest, RuleFailuresReadLikeMemberErrors) {
  Write("G.json", R"({"MaxPoint": 0})");
  auto asset = Resources::Load("G");
  try {
    auto node = asset.Root()["MaxPoint"];
    // Fail throws, so the failure below is reached only if 0 were to pass the rule.
    if (node.As<int>() <= 0) node.Fail("must be greater than 0");
    ADD_FAILURE();
  } catch (const DataError& e) {
    // Compares the whole message, pinning the exact wording and the full file path that the
    // fragment checks above leave open.
    EXPECT_STREQ(e.what(), (dir / "G.json").string().append(": member 'MaxPoint' must be greater than 0").c_str());
  }
}

TEST_F(ResourcesTest, TextAssets) {
  Write("nicknames.txt", "a\nb\n");
  // LoadText appends no ".json" to the name, and the final newline comes back with the text.
  EXPECT_EQ(Resources::LoadText("nicknames.txt"), "a\nb\n");
  EXPECT_THROW(Resources::LoadText("none.txt"), DataError);
}

}  // namespace
