/*
 * Checks both JSON readers and the file reader at and just past their bounds. Tables pair each
 * input with a fragment of the expected reason, so a refusal for the wrong cause fails too. File
 * cases work in a temporary folder and include a FIFO and a device, where a reader without the
 * file type check would hang or not finish.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/bounded_json.h"
#include "engine/core/testing/temporary_folder.h"

namespace {

// Builds text exactly depth levels deep. Depth 2 gives "[[]]" for brackets, and {"a":{"a":1}} for
// braces, because an object needs a member name before its nested value.
std::string Nested(size_t depth, char open, char close) {
  std::string text(depth, open);
  if (open == '{') {
    text.clear();
    for (size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, close);
    return text;
  }
  return text + std::string(depth, close);
}

TEST(BoundedJson, RefusesTextsPastTheBoundsWithoutBuildingThem) {
  // The bounds are 64 levels and 1048576 bytes. The 100000 nested arrays take 200000 bytes, so it
  // is depth that refuses them, while the long string has 1048578 bytes with its quotes and fails
  // on size.
  Engine::JsonLimits limits{64, 1 << 20};
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* reason;
  };
  const Case cases[] = {
      {"flat object", R"({"a": [1, 2, {"b": "c"}]})", true, ""},
      {"arrays at the bound", Nested(64, '[', ']'), true, ""},
      {"arrays past the bound", Nested(65, '[', ']'), false, "deeper than 64"},
      {"objects past the bound", Nested(65, '{', '}'), false, "deeper than 64"},
      // Tens of thousands of levels overflow the stack of a recursive reader.
      {"very deep arrays", Nested(100000, '[', ']'), false, "deeper than 64"},
      {"very deep member", "{\"house_info\":" + Nested(50000, '{', '}') + "}", false, "deeper than 64"},
      {"too long", "\"" + std::string(1 << 20, 'x') + "\"", false, "more than the 1048576"},
      {"not JSON", "{\"a\":", false, "not valid JSON"},
  };
  // The order-keeping reader has the same bounds.
  for (bool ordered : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (ordered ? ", keeping order" : ""));
      auto parse = [&] {
        if (ordered) {
          Engine::Json::ParseOrdered(c.text, limits);
        } else {
          Engine::Json::Parse(c.text, limits);
        }
      };
      if (c.ok) {
        EXPECT_NO_THROW(parse());
        continue;
      }
      try {
        parse();
        // Reached only when a text that must be refused was parsed without a throw.
        ADD_FAILURE() << "accepted";
      } catch (const Engine::JsonError& e) {
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      }
    }
  }
}

// nlohmann::json would sort these keys, giving "alpha" first. The inner object is checked as well,
// since order has to hold at each level.
TEST(BoundedJson, TheOrderKeepingReaderKeepsTheTextsMemberOrder) {
  auto tree = Engine::Json::ParseOrdered(R"({"zeta": 1, "alpha": {"y": 2, "b": 3}, "mid": [4]})");
  std::vector<std::string> keys, inner;
  for (const auto& [key, value] : tree.items()) keys.push_back(key);
  for (const auto& [key, value] : tree["alpha"].items()) inner.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"y", "b"}));
  EXPECT_EQ(tree.dump(), R"({"zeta":1,"alpha":{"y":2,"b":3},"mid":[4]})");
}

TEST(BoundedJson, ReadsOnlyRegularFilesWithinTheSizeBound) {
  Engine::Testing::TemporaryFolder folder("cupduel-json");
  const std::filesystem::path& dir = folder.Path();
  std::ofstream(dir / "small.json") << R"({"a": 1})";
  // 2002 bytes of valid JSON, so only the 1024-byte bound can refuse it.
  std::ofstream(dir / "big.json") << std::string(2000, ' ') << "{}";
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;  // empty: read
  };
  const Case cases[] = {
      {(dir / "small.json").string(), ""},
      {(dir / "big.json").string(), "more than the 1024"},
      // Neither a FIFO without a writer nor an endless device may block or fill memory.
      {(dir / "fifo").string(), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.string(), "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      std::string text = Engine::ReadRegularFile(c.path, 1024);
      EXPECT_STREQ(c.reason, "");
      EXPECT_EQ(text, R"({"a": 1})");
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      // Searching for an empty reason finds it in any message, so the line above can't notice that
      // a readable file was refused. This one does.
      EXPECT_STRNE(c.reason, "");
    }
  }
  // Checked by its exact type, because the loop's handler would accept any std::runtime_error.
  EXPECT_THROW(Engine::ReadRegularFile((dir / "missing").string(), 1024), std::system_error);
  EXPECT_EQ(Engine::Json::ParseFile((dir / "small.json").string(), {8, 1024})["a"], 1);
  // ReadRegularFile reports the size as a plain std::runtime_error; ParseFile has to turn it into
  // a JsonError.
  EXPECT_THROW(Engine::Json::ParseFile((dir / "big.json").string(), {8, 1024}), Engine::JsonError);
}

}  // namespace
