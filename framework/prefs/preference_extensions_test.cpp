/*
 * Checks the typed preference layer against an in-memory store, from both sides: writers must
 * produce fixed stored texts, and readers must cope with entries placed directly in the store.
 * PlayerPrefs holds its store globally, so the fixture installs a new one before each test and
 * removes it afterwards. Many cases reuse one key and overwrite it in turn, and captured log lines
 * tell apart failures that all read as empty. The base64 routines are tested without the fixture,
 * as they use no store.
 */
#include "framework/prefs/preference_extensions.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/log.h"
#include "engine/prefs/preferences_store.h"

using Engine::PlayerPrefs;
using Vennik::Utilities::PreferenceExtensions;
using P = PreferenceExtensions;

namespace {

// GoogleTest builds a new fixture object for each test, so neither stored keys nor captured lines
// carry over from one test to the next.
class Prefs : public ::testing::Test {
 protected:
  void SetUp() override { PlayerPrefs::SetStore(Engine::PreferencesStore::Open(":memory:")); }
  void TearDown() override { PlayerPrefs::SetStore(nullptr); }
  Engine::LogCapture log;
};

// Pins the stored form itself. A round trip would still pass if writer and reader changed
// together, yet entries saved earlier would become unreadable.
TEST_F(Prefs, PackedArraysHaveTheDocumentedStoredTexts) {
  struct Case {
    const char* name;
    std::function<bool()> write;
    const char* stored;
  };
  const Case cases[] = {
      {"five -1",
       [] {
         return P::SetIntArray("k", {-1, -1, -1, -1, -1});
       },
       "Af//////////////////////////"},
      {"1 0 -1 -1 -1",
       [] {
         return P::SetIntArray("k", {1, 0, -1, -1, -1});
       },
       "AQEAAAAAAAAA////////////////"},
      {"empty ints", [] { return P::SetIntArray("k", {}); }, "AQ=="},
      {"vector2",
       [] {
         // A single vector goes through the float array writer: 1 tag byte plus 8 bytes make 9,
         // hence 12 characters without padding.
         return P::SetVector2("k", {1, 2});
       },
       "AAAAgD8AAABA"},
      {"bools",
       [] {
         // Bits 0 and 2 are set, so the payload is one byte after the tag and the four-byte count,
         // 6 bytes in all.
         return P::SetBoolArray("k", {true, false, true});
       },
       "AgMAAAAF"},
      {"texts",
       [] {
         return P::SetStringArray("k", std::vector<std::string>{"a", "bc"});
       },
       "AwEC|abc"},
      {"no texts", [] { return P::SetStringArray("k", std::vector<std::string>{}); }, "Aw==|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.write());
    EXPECT_EQ(PlayerPrefs::GetString("k"), c.stored);
  }
}

TEST_F(Prefs, ArraysReadBackWhatWasWritten) {
  // The extremes and -1 exercise the sign bit on the way through unsigned bytes.
  P::SetIntArray("i", {1, 0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()});
  EXPECT_EQ(P::GetIntArray("i"),
            (std::vector<int32_t>{1, 0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}));
  P::SetFloatArray("f", {0.5f, -3.25f});
  EXPECT_EQ(P::GetFloatArray("f"), (std::vector<float>{0.5f, -3.25f}));
  P::SetVector3Array("v3", {{1, 2, 3}, {4, 5, 6}});
  auto v3 = P::GetVector3Array("v3");
  ASSERT_EQ(v3.size(), 2u);
  EXPECT_EQ(v3[1].z, 6);
  P::SetQuaternionArray("q", {{0.1f, 0.2f, 0.3f, 0.4f}});
  EXPECT_EQ(P::GetQuaternionArray("q").at(0), (Engine::Quaternion{0.1f, 0.2f, 0.3f, 0.4f}));
  P::SetColorArray("c", {{0.25f, 0.5f, 0.75f, 1}});
  EXPECT_EQ(P::GetColorArray("c").at(0).b, 0.75f);
  // Nine values spill into a second byte of bits, so the last one tests the step from bit 7 to bit
  // 0 of the next byte.
  std::vector<bool> bools{true, false, true, true, false, false, false, true, true};
  P::SetBoolArray("b", bools);
  EXPECT_EQ(P::GetBoolArray("b"), bools);
  // A bar inside a text, an empty text, two-byte characters and a four-byte one that counts as two
  // units: the places where splitting by length could slip.
  std::vector<std::string> texts{"x|y", "", "grüße", "\xF0\x9F\x8E\xB2"};
  ASSERT_TRUE(P::SetStringArray("s", texts));
  EXPECT_EQ(P::GetStringArray("s"), texts);
  // Rejected reads log an error, so none of the reads above took that way out.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
}

// Goes through the rejection branches of the readers. Since the result is empty each time, the
// message shows which check fired.
TEST_F(Prefs, RejectedEntriesReadEmptyWithTheirMessage) {
  struct Case {
    const char* name;
    const char* stored;
    std::function<size_t()> read;
    const char* message;
  };
  const Case cases[] = {
      {"empty text", "", [] { return P::GetIntArray("k").size(); }, "Corrupt preference file for k"},
      {"not base64", "A*==", [] { return P::GetIntArray("k").size(); }, "Corrupt preference file for k"},
      {"bad length", "AQEA", [] { return P::GetIntArray("k").size(); }, "Corrupt preference file for k"},
      {"vector2 read as vector2 array", "AAAAgD8AAABA", [] { return P::GetVector2Array("k").size(); },
       "k is not a Vector2 array"},
      {"floats read as ints", "AAAAgD8=", [] { return P::GetIntArray("k").size(); }, "k is not a Int32 array"},
      // A bool array of three: 6 bytes, so not a whole number of ints.
      {"bools read as ints", "AgMAAAAF", [] { return P::GetIntArray("k").size(); }, "Corrupt preference file for k"},
      {"short bool array", "AgMA", [] { return P::GetBoolArray("k").size(); }, "Corrupt preference file for k"},
      {"ints read as bools", "AQEAAAAA", [] { return P::GetBoolArray("k").size(); }, "k is not a boolean array"},
      {"negative bool count", "Av////8=", [] { return P::GetBoolArray("k").size(); }, "Corrupt preference file for k"},
      {"huge bool count", "Av///38=", [] { return P::GetBoolArray("k").size(); }, "Corrupt preference file for k"},
      {"texts without bar", "AwEC", [] { return P::GetStringArray("k").size(); }, "Corrupt preference file for k"},
      {"bar too early", "Aw|a", [] { return P::GetStringArray("k").size(); }, "Corrupt preference file for k"},
      {"texts cut short", "AwEC|ab", [] { return P::GetStringArray("k").size(); }, "Corrupt preference file for k"},
      {"header not base64", "A*EC|abc", [] { return P::GetStringArray("k").size(); }, "Corrupt preference file for k"},
      {"ints read as texts", "AQEAAAAA|abc", [] { return P::GetStringArray("k").size(); }, "k is not a string array"},
      {"corrupt with a default", "AQEA", [] { return P::GetIntArray("k", 7, 3).size(); },
       "Corrupt preference file for k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases share the same message, so a line left from the previous case could hide a
    // missing one.
    log.Clear();
    PlayerPrefs::SetString("k", c.stored);
    // Holds for the case with a default too: its key exists, so the three sevens are not used.
    EXPECT_EQ(c.read(), 0u);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, c.message)) << (log.Lines().empty() ? "" : log.Lines().back());
    EXPECT_EQ(PlayerPrefs::GetString("k"), c.stored) << "a rejected entry stays as it was";
  }
}

TEST_F(Prefs, AbsentKeysAndDefaults) {
  EXPECT_TRUE(P::GetIntArray("none").empty());
  EXPECT_TRUE(P::GetStringArray("none").empty());
  EXPECT_EQ(P::GetIntArray("none", 4, 3), (std::vector<int32_t>{4, 4, 4}));
  EXPECT_EQ(P::GetBoolArray("none", true, 2), (std::vector<bool>{true, true}));
  EXPECT_EQ(P::GetStringArray("none", "d", 2), (std::vector<std::string>{"d", "d"}));
  // A negative size counts as zero.
  EXPECT_TRUE(P::GetFloatArray("none", 1.0f, -3).empty());
  // Writes just the tag byte, so the key exists and the default below must not apply.
  P::SetIntArray("empty", {});
  EXPECT_TRUE(P::GetIntArray("empty", 4, 3).empty()) << "a stored empty array is not absent";
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0u);
}

TEST_F(Prefs, SingleValuesFallBackOnShortEntries) {
  // Three floats are one short for a colour or quaternion but enough for a Vector3, so one entry
  // shows both the fallback and the normal read.
  P::SetFloatArray("three", {1, 2, 3});
  EXPECT_EQ(P::GetColor("three"), (Engine::Color{0, 0, 0, 0}));
  EXPECT_EQ(P::GetQuaternion("three"), (Engine::Quaternion{0, 0, 0, 1}));
  EXPECT_EQ(P::GetColor("three", Engine::Color::white()), (Engine::Color{0, 0, 0, 0})) << "the key exists";
  EXPECT_EQ(P::GetVector3("three"), (Engine::Vector3{1, 2, 3}));
  EXPECT_EQ(P::GetVector3("absent", {7, 8, 9}), (Engine::Vector3{7, 8, 9}));
  P::SetVector2("v", {1, 2});
  // Vectors share the float array format, tag included.
  EXPECT_EQ(P::GetFloatArray("v"), (std::vector<float>{1, 2}));
  EXPECT_EQ(P::GetVector2("v", {5, 5}).y, 2);
  P::SetColor("c", {0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(P::GetColor("c"), (Engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(Prefs, BoolsAndLongs) {
  // Stored directly because SetBool writes only 0 or 1.
  PlayerPrefs::SetInt("two", 2);
  EXPECT_FALSE(P::GetBool("two"));
  EXPECT_FALSE(P::GetBool("absent"));
  EXPECT_TRUE(P::GetBool("absent", true));
  EXPECT_TRUE(P::SetBool("b", true));
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 1);

  // Chosen for their halves: 1 << 40 has an empty low half, while 0xFFFFFFFF has a low half stored
  // as -1 and a high half of 0, which would be lost if the sign were extended.
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{1} << 40, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max(), int64_t{0x00000000FFFFFFFF}}) {
    SCOPED_TRACE(v);
    P::SetLong("l", v);
    EXPECT_EQ(P::GetLong("l"), v);
  }
  // Only the low half exists, so the default's low 9 gives way to 5 while its high 3 stays.
  // Without a default the high half is 0.
  PlayerPrefs::SetInt("half_lowBits", 5);
  EXPECT_EQ(P::GetLong("half", (int64_t{3} << 32) | 9), (int64_t{3} << 32) | 5);
  EXPECT_EQ(P::GetLong("half"), 5);
}

// Builds the bytes by hand, because SetBoolArray writes a count that agrees with its bits.
TEST_F(Prefs, BoolArrayCountBeyondItsBitsReadsFalse) {
  // Count 10 with one stored byte of bits: elements 8 and 9 are missing.
  PlayerPrefs::SetString("b", P::EncodeBase64({2, 10, 0, 0, 0, 0xFF}));
  EXPECT_EQ(P::GetBoolArray("b"), (std::vector<bool>{true, true, true, true, true, true, true, true, false, false}));
  // Stored bits past the count are ignored.
  PlayerPrefs::SetString("b", P::EncodeBase64({2, 2, 0, 0, 0, 0xFF}));
  EXPECT_EQ(P::GetBoolArray("b"), (std::vector<bool>{true, true}));
}

TEST_F(Prefs, TextArrayLimitsAndTrailingCharacters) {
  EXPECT_TRUE(P::SetStringArray("s", std::vector<std::string>{std::string(255, 'x')}));
  EXPECT_EQ(P::GetStringArray("s").at(0).size(), 255u);
  // The first text is acceptable, so this shows that one bad entry refuses the whole array and
  // leaves the earlier one stored.
  EXPECT_FALSE(P::SetStringArray("s", std::vector<std::string>{"kept", std::string(256, 'x')}));
  EXPECT_TRUE(log.Contains("Strings cannot be longer than 255 characters when setting s"));
  EXPECT_EQ(P::GetStringArray("s").at(0).size(), 255u) << "nothing written";
  EXPECT_FALSE(P::SetStringArray("s", std::vector<std::optional<std::string>>{"a", std::nullopt}));
  EXPECT_TRUE(log.Contains("Can't save null entries in the string array when setting s"));
  // The header asks for 1 and 2 characters, so "def" is left over and ignored without an error.
  PlayerPrefs::SetString("s", "AwEC|abcdef");
  EXPECT_EQ(P::GetStringArray("s"), (std::vector<std::string>{"a", "bc"}));
}

TEST_F(Prefs, WritesTheReaderWouldRefuseAreRefused) {
  // The entry that has to survive each refused write below; its multi-byte texts show that valid
  // UTF-8 is accepted.
  ASSERT_TRUE(P::SetStringArray("s", std::vector<std::string>{"kept", "h\xC3\xA9", "\xF0\x9F\x8F\x86"}));
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c :
       {Case{"stray continuation byte", "a\x80z"}, Case{"cut sequence", "caf\xC3"}, Case{"overlong form", "\xC0\xAF"},
        Case{"surrogate", "\xED\xA0\x80"}, Case{"past U+10FFFF", "\xF4\x90\x80\x80"}, Case{"invalid lead", "\xFF"}}) {
    SCOPED_TRACE(c.name);
    log.Clear();
    // The valid "ok" comes first, so a writer that stored entries as it went would be caught by
    // the read below.
    EXPECT_FALSE(P::SetStringArray("s", std::vector<std::string>{"ok", c.text}));
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Strings must be valid UTF-8 when setting s"));
    EXPECT_EQ(P::GetStringArray("s"), (std::vector<std::string>{"kept", "h\xC3\xA9", "\xF0\x9F\x8F\x86"}))
        << "nothing written";
  }
  // Exactly at the limit: 1 << 20 values fill 131072 bytes of bits after the five-byte head.
  std::vector<bool> most(static_cast<size_t>(P::MaxBoolArrayCount), true);
  ASSERT_TRUE(P::SetBoolArray("b", most));
  EXPECT_EQ(P::GetBoolArray("b").size(), most.size()) << "the largest array reads back";
  most.push_back(false);
  log.Clear();
  EXPECT_FALSE(P::SetBoolArray("b", most));
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Bool arrays cannot hold more than"));
  // The vector has grown by one since the successful write, hence the minus one.
  EXPECT_EQ(P::GetBoolArray("b").size(), most.size() - 1) << "nothing written";
}

TEST_F(Prefs, ShowArrayTypeNamesTheTag) {
  // An empty array still carries its tag, which is all that ShowArrayType needs.
  P::SetVector3Array("v", {});
  P::ShowArrayType("v");
  EXPECT_TRUE(log.Contains("v is a Vector3 array"));
  P::SetStringArray("s", std::vector<std::string>{"a"});
  P::ShowArrayType("s");
  EXPECT_TRUE(log.Contains("s is a String array"));
  // 42 lies above the last ArrayType value, so the number is logged in place of a name.
  PlayerPrefs::SetString("odd", P::EncodeBase64({42}));
  P::ShowArrayType("odd");
  EXPECT_TRUE(log.Contains("odd is a 42 array"));
  // Without this, the lines logged above would fail the check that an absent key logs nothing.
  log.Clear();
  P::ShowArrayType("absent");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  // Sizes 0 to 7 cover the empty input and each remainder by three, so no padding, one '=' and two
  // are all produced.
  for (size_t n = 0; n < 8; ++n) {
    std::vector<uint8_t> bytes;
    // Gives 3, 80, 157, 234, then wraps to 55, so bytes with the high bit set are included.
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(i * 77 + 3));
    auto decoded = P::DecodeBase64(P::EncodeBase64(bytes));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, bytes);
  }
  // In turn: a length not divisible by four, '=' before the last place, three '=', padding in a
  // group that is not the last, a line break, and characters outside the alphabet.
  for (const char* bad : {"A", "AB=C", "A===", "AQ==AQ==", "AQ\n=", "####"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(P::DecodeBase64(bad));
  }
}

}  // namespace
