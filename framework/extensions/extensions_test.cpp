/*
 * Pins down the behaviour of the extension helpers: callbacks, enum and numeral conversion,
 * strings, RSA encryption, layer masks, UI rectangles, transforms and vectors. Many tests run a
 * table of inputs and expected results through one loop, with edge cases as extra rows. RsaTest
 * gives each test its own temporary folder, so key files are not shared between tests. SceneTest
 * supplies a runtime with a scene for tests that create objects. Exact error texts are compared in
 * several places, so rewording a message in the helpers also means changing it here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "engine/core/runtime.h"
#include "engine/core/testing/temporary_folder.h"
#include "engine/ui/rect_transform.h"
#include "framework/extensions/common_extension_methods.h"
#include "framework/extensions/event_extension_methods.h"
#include "framework/extensions/generic_extension_methods.h"
#include "framework/extensions/multicast_action.h"
#include "framework/extensions/rect_transform_extension_methods.h"
#include "framework/extensions/rsa_key_store.h"
#include "framework/extensions/string_extension_methods.h"
#include "framework/extensions/transform_extension_methods.h"
#include "framework/extensions/vector_extension_methods.h"

namespace Vennik::Extensions::Test {
enum class Rank { Bronze = 1, Silver = 5, Gold = 3 };  // declared out of numeric order
}

// Rank lives in a named namespace so that it can be named here, ahead of the anonymous namespace
// with the tests. The specialisation has to come before the first use of Next, Previous or ToEnum
// with Rank, since a template may not be specialised after it has been instantiated.
template <>
struct Vennik::Extensions::EnumInfo<Vennik::Extensions::Test::Rank> {
  using R = Vennik::Extensions::Test::Rank;
  // Listed in declaration order, not by number: Silver stands second but has the highest value, 5.
  // The tests can therefore tell sorting by number from walking the list.
  static constexpr std::array entries{std::pair{R::Bronze, std::string_view{"Bronze"}},
                                      std::pair{R::Silver, std::string_view{"Silver"}},
                                      std::pair{R::Gold, std::string_view{"Gold"}}};
};

namespace Vennik::Extensions {
namespace {

using Engine::Vector3;
using Test::Rank;

// ---- events ------------------------------------------------------------------------------------

TEST(EventExtensionMethods, SafeInvokeCallsOnlyWhatIsSet) {
  // Calling an empty std::function directly throws std::bad_function_call, so the absence of an
  // exception shows that SafeInvoke skipped it.
  std::function<void(int, const std::string&)> none;
  EXPECT_NO_THROW(EventExtensionMethods::SafeInvoke(none, 1, std::string("a")));
  int sum = 0;
  std::function<void(int, int, int, int, int, int)> six = [&](int a, int b, int c, int d, int e, int f) {
    sum = a + b + c + d + e + f;
  };
  EventExtensionMethods::SafeInvoke(six, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(sum, 21);
  // The -1 differs from the 21 left by the previous callback, which proves that this one ran.
  std::function<void()> zero = [&] { sum = -1; };
  EventExtensionMethods::SafeInvoke(zero);
  EXPECT_EQ(sum, -1);
  MulticastAction<int> multi;
  EventExtensionMethods::SafeInvoke(multi, 3);  // no handlers
  multi.Add([&](int v) { sum = v; });
  EventExtensionMethods::SafeInvoke(multi, 3);
  EXPECT_EQ(sum, 3);
}

TEST(EventExtensionMethods, ChainRunsTheActionAndReturnsTheValue) {
  std::vector<int> list{1};
  auto& same =
      EventExtensionMethods::Chain(list, std::function<void(std::vector<int>&)>([](auto& l) { l.push_back(2); }));
  // Comparing addresses shows that the lvalue overload hands back the caller's own object and not
  // a copy.
  EXPECT_EQ(&same, &list);
  EXPECT_EQ(list, (std::vector<int>{1, 2}));
  EXPECT_THROW(EventExtensionMethods::Chain(list, std::function<void(std::vector<int>&)>()), std::invalid_argument);
}

TEST(MulticastAction, HandlersAddedOrRemovedWhileInvokingAndGuardedErrors) {
  MulticastAction<> action;
  std::vector<std::string> calls;
  // The first handler captures this by reference, because the number is known only once the second
  // handler has been added.
  int second = 0;
  action.Add([&] {
    calls.push_back("first");
    action.Remove(second);
    action.Add([&] { calls.push_back("late"); });
  });
  second = action.Add([&] { calls.push_back("second"); });
  action.Invoke();
  // Both changes made by the first handler show in this very call: the removed handler no longer
  // runs, and the one added during the invocation is not called yet.
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  // Drops the earlier handlers, including the late one, so that the error checks below start with
  // an empty list.
  action.Clear();
  action.Add([] { throw std::runtime_error("bad"); });
  action.Add([&] { calls.push_back("after"); });
  Engine::LogCapture log;
  action.InvokeGuarded(nullptr, "OnOpened");
  // The handler after the throwing one still ran, so InvokeGuarded catches errors per handler and
  // does not abandon the rest.
  EXPECT_EQ(calls.back(), "after");
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "Exception in OnOpened: bad"));
  // Plain Invoke lets the handler's exception reach the caller; only the guarded form turns it
  // into a log entry.
  EXPECT_THROW(action.Invoke(), std::runtime_error);
}

// ---- generic -----------------------------------------------------------------------------------

TEST(GenericExtensionMethods, GetRandomPicksEveryElementAndRefusesEmptyLists) {
  // A fixed seed makes the draws below the same on every run, so the test cannot fail by chance.
  Engine::Random::InitState(7);
  std::vector<std::string> one{"only"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(GenericExtensionMethods::GetRandom(one), "only");
  std::vector<int> list{10, 20, 30};
  std::set<int> seen;
  // With three equally likely elements, the chance that 200 draws miss one of them is about 2 in
  // 10^35, so an absent value means the range is wrong.
  for (int i = 0; i < 200; ++i) seen.insert(GenericExtensionMethods::GetRandom(list));
  EXPECT_EQ(seen, (std::set<int>{10, 20, 30}));
  EXPECT_THROW(GenericExtensionMethods::GetRandom(std::vector<int>{}), std::out_of_range);
}

TEST(GenericExtensionMethods, NextAndPreviousFollowTheUnderlyingNumbers) {
  struct Case {
    Rank value, next, previous;
  };
  // Ascending order is Bronze (1), Gold (3), Silver (5).
  const Case cases[] = {
      {Rank::Bronze, Rank::Gold, Rank::Bronze},
      {Rank::Gold, Rank::Silver, Rank::Bronze},
      {Rank::Silver, Rank::Silver, Rank::Gold},
      {static_cast<Rank>(4), Rank::Bronze, static_cast<Rank>(4)},  // undeclared
  };
  // Both ends hold instead of wrapping: Next of Silver stays Silver and Previous of Bronze stays
  // Bronze. The undeclared value 4 is treated differently by the two, as Next gives Bronze and
  // Previous returns 4 unchanged.
  for (const auto& c : cases) {
    // The value is printed as a number because a scoped enum has no stream output of its own.
    EXPECT_EQ(GenericExtensionMethods::Next(c.value), c.next) << static_cast<int>(c.value);
    EXPECT_EQ(GenericExtensionMethods::Previous(c.value), c.previous) << static_cast<int>(c.value);
  }
  try {
    // A type that is no enum compiles here and is refused at run time. The try block is needed to
    // compare the message, which includes the name of the type.
    GenericExtensionMethods::Next(5);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Argument int is not an Enum");
  }
  EXPECT_THROW(GenericExtensionMethods::Previous(std::string("x")), std::invalid_argument);
}

TEST(GenericExtensionMethods, ToRoman) {
  // Covers the subtractive forms, a mixed number such as 14 (X, then IV), both ends of the
  // accepted range, and 0, which has no numeral and gives an empty string.
  const std::pair<int, const char*> cases[] = {{1, "I"},          {4, "IV"},           {9, "IX"},   {14, "XIV"},
                                               {40, "XL"},        {90, "XC"},          {400, "CD"}, {900, "CM"},
                                               {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {0, ""}};
  for (const auto& [n, roman] : cases) EXPECT_EQ(GenericExtensionMethods::ToRoman(n), roman) << n;
  // The nearest integers outside the accepted range of 0 to 3999.
  for (int bad : {4000, -1}) {
    try {
      GenericExtensionMethods::ToRoman(bad);
      FAIL() << bad;
    } catch (const std::out_of_range& e) {
      // Matches the wording exactly as ToRoman spells it; altering the text there breaks this
      // check.
      EXPECT_THAT(e.what(), ::testing::HasSubstr("insert value betwheen 1 and 3999"));
    }
  }
}

// ---- strings -----------------------------------------------------------------------------------

TEST(StringExtensionMethods, InLeftRight) {
  EXPECT_TRUE(StringExtensionMethods::In("Gold", {"Silver", "Gold"}));
  // In compares case-sensitively, unlike ToEnum further down.
  EXPECT_FALSE(StringExtensionMethods::In("gold", {"Silver", "Gold"}));
  EXPECT_FALSE(StringExtensionMethods::In("Gold", std::vector<std::string>{}));
  struct Case {
    std::string text;
    int n;
    std::string left, right;
  };
  // Lengths count characters, not bytes: the first two characters of the accented word take three
  // bytes in UTF-8 and must not be cut in the middle. A length beyond the text returns the whole
  // text, and 0 returns an empty one.
  const Case cases[] = {
      {"abcdef", 2, "ab", "ef"},
      {"abcdef", 6, "abcdef", "abcdef"},
      {"abcdef", 9, "abcdef", "abcdef"},
      {"abcdef", 0, "", ""},
      {"", 3, "", ""},
      {"h\u00e9llo", 2, "h\u00e9", "lo"},
      {"\u00e9\u00e8", 1, "\u00e9", "\u00e8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringExtensionMethods::Left(c.text, c.n), c.left) << c.text << " " << c.n;
    EXPECT_EQ(StringExtensionMethods::Right(c.text, c.n), c.right) << c.text << " " << c.n;
  }
  // A missing text stays missing and does not turn into an empty string.
  EXPECT_EQ(StringExtensionMethods::Left(std::optional<std::string>{}, 2), std::nullopt);
  EXPECT_EQ(StringExtensionMethods::Right(std::optional<std::string>{}, 2), std::nullopt);
  EXPECT_EQ(StringExtensionMethods::Right(std::optional<std::string>{"abc"}, 2), "bc");
  // A negative length is an error, whereas one that is too large is merely capped.
  EXPECT_THROW(StringExtensionMethods::Left("abc", -1), std::out_of_range);
}

TEST(StringExtensionMethods, Format) {
  EXPECT_EQ(StringExtensionMethods::Format("Level {0}", 7), "Level 7");
  EXPECT_EQ(StringExtensionMethods::Format("{1} vs {0}, {0}!", "you", std::string("AI")), "AI vs you, you!");
  // The number after the comma is a minimum width: 5 pads on the left, -5 pads on the right, so
  // the two-letter text gets three spaces either way.
  EXPECT_EQ(StringExtensionMethods::Format("[{0,5}|{0,-5}]", "ab"), "[   ab|ab   ]");
  // Doubled braces stand for literal ones. The text reads as an escaped opening brace, the
  // placeholder {0}, and an escaped closing brace, which gives {1.5}.
  EXPECT_EQ(StringExtensionMethods::Format("{{{0}}}", 1.5), "{1.5}");
  // In order: an index past the only argument, an unclosed placeholder, a stray closing brace, an
  // index that is no number, a format specifier, and a comma without a width.
  for (const char* bad : {"{1}", "{0", "}", "{x}", "{0:N0}", "{0,}"}) {
    EXPECT_THROW(StringExtensionMethods::Format(bad, 1), std::invalid_argument) << bad;
  }
}

TEST(StringExtensionMethods, ReplaceUntilChar) {
  struct Case {
    std::string text, stop, replacement, result;
  };
  // The text up to and including the stop character gives way to the replacement: "key:value"
  // loses "key:" and becomes "x" plus "value". If the stop is empty, does not occur or stands at
  // the very start, the text comes back unchanged.
  const Case cases[] = {
      {"key:value", ":", "x", "xvalue"},
      {":value", ":", "x", ":value"},  // stop at position 0
      {"keyvalue", ":", "x", "keyvalue"},
      {"", ":", "x", ""},
      {"   ", " ", "x", "   "},    // blank
      {"a::b", "::", "x", "x:b"},  // only the first character of stop is consumed
      {"ab", "", "x", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringExtensionMethods::ReplaceUntilChar(c.text, c.stop, c.replacement), c.result) << c.text;
  }
}

TEST(StringExtensionMethods, ToEnumIgnoresCase) {
  // Relies on the names in the EnumInfo specialisation above; a name not listed there is an error,
  // not a default value.
  EXPECT_EQ(StringExtensionMethods::ToEnum<Rank>("gold"), Rank::Gold);
  EXPECT_EQ(StringExtensionMethods::ToEnum<Rank>("SILVER"), Rank::Silver);
  EXPECT_THROW(StringExtensionMethods::ToEnum<Rank>("Platinum"), std::invalid_argument);
}

// ---- RSA ---------------------------------------------------------------------------------------

class RsaTest : public ::testing::Test {
 protected:
  // Only composes the path of the key folder; nothing is created on disk here.
  RsaTest() : root(temporary.Path()) { folder = root / "keys"; }
  static unsigned Mode(const std::filesystem::path& p) {
    // Zero-initialised, so if stat fails the mode reads as 0 and the comparisons with 0700 and
    // 0600 fail.
    struct stat st {};
    stat(p.c_str(), &st);
    // Keeps the permission bits and drops the file type that st_mode also holds.
    return st.st_mode & 0777;
  }
  // Must be declared before root: members are initialised in declaration order, and root takes its
  // value from this folder's path.
  Engine::Testing::TemporaryFolder temporary{"cupduel-rsa"};
  std::filesystem::path root, folder;
};

TEST_F(RsaTest, RoundTripWithAKeyKeptAcrossStores) {
  Engine::LogCapture log;
  std::string cipher;
  {
    // This store lives only inside the inner block, so the reopened one below has to get the key
    // from disk and not from this object.
    RsaKeyStore store(folder);
    cipher = StringExtensionMethods::Encrypt("Kupa D\u00fcello", "profile", store);
    // 255 pairs with a dash plus one last pair make 256 bytes, the size of one block under a
    // 2048-bit RSA key.
    EXPECT_TRUE(std::regex_match(cipher, std::regex("([0-9A-F]{2}-){255}[0-9A-F]{2}")));
    // OAEP is randomised: the same text encrypts differently each time.
    EXPECT_NE(StringExtensionMethods::Encrypt("Kupa D\u00fcello", "profile", store), cipher);
    EXPECT_EQ(StringExtensionMethods::Decrypt(cipher, "profile", store), "Kupa D\u00fcello");
  }
  RsaKeyStore reopened(folder);
  EXPECT_TRUE(reopened.Contains("profile"));
  EXPECT_EQ(StringExtensionMethods::Decrypt(cipher, "profile", reopened), "Kupa D\u00fcello");
  // Another container holds another key.
  EXPECT_THROW(StringExtensionMethods::Decrypt(cipher, "other", reopened), CryptographicError);
  // The capture began before the first store was made, so it also covers key creation. A private
  // key in PEM form carries these words in its header line.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
}

TEST_F(RsaTest, KeyFilesAreTheOwnersOnlyAndNamedByHash) {
  RsaKeyStore store(folder);
  // A container name that looks like a path must not decide where the file goes; the checks below
  // expect it directly inside the key folder.
  StringExtensionMethods::Encrypt("x", "../../escape", store);
  auto path = store.KeyFilePath("../../escape");
  EXPECT_EQ(path.parent_path(), folder);
  // 64 hexadecimal digits are a 256-bit digest, so no part of the container name appears in the
  // file name.
  EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("[0-9a-f]{64}\\.pem")));
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(path), 0600u);
  // Exactly one entry: writing a key leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 1);
  // A key file opened up by someone is narrowed again when next read.
  chmod(path.c_str(), 0644);
  chmod(folder.c_str(), 0755);
  RsaKeyStore again(folder);
  // Started after the store has been constructed, so the warning has to come from the Encrypt
  // call.
  Engine::LogCapture log;
  StringExtensionMethods::Encrypt("x", "../../escape", again);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "restricting it to its owner"));
  again.Delete("../../escape");
  EXPECT_FALSE(again.Contains("../../escape"));
}

TEST_F(RsaTest, BadInputIsRefused) {
  RsaKeyStore store(folder);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Each call is wrapped in a lambda so that it runs inside the try block of the loop and not
  // while the table is built. In the last row the double dash leaves an empty piece between two
  // valid bytes, and that piece is refused.
  const Case cases[] = {
      {[&] { StringExtensionMethods::Encrypt("", "k", store); }, "An empty string value cannot be encrypted."},
      {[&] { StringExtensionMethods::Encrypt("a", "", store); },
       "Cannot encrypt using an empty key. Please supply an encryption key."},
      {[&] { StringExtensionMethods::Decrypt("", "k", store); }, "An empty string value cannot be decrypted."},
      {[&] { StringExtensionMethods::Decrypt("0A", "", store); },
       "Cannot decrypt using an empty key. Please supply a decryption key."},
      {[&] { StringExtensionMethods::Decrypt("0A-XY", "k", store); }, "'XY' is not a hexadecimal byte."},
      {[&] { StringExtensionMethods::Decrypt("0A--0B", "k", store); }, "'' is not a hexadecimal byte."},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // ADD_FAILURE records the problem and goes on with the remaining rows, whereas FAIL would
      // leave the test. An exception of another type is not caught here and ends the test as
      // failed.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Valid hexadecimal, so parsing succeeds, but two bytes are no RSA block. The error comes from
  // decryption and has a different type than the argument errors above.
  EXPECT_THROW(StringExtensionMethods::Decrypt("0A-0B", "k", store), CryptographicError);
  // OAEP with SHA-1 uses 2 * 20 + 2 = 42 bytes of the 256-byte block, which leaves 214 for the
  // text. 215 is thus the first length that fails, and the next line checks that 214 still fits.
  EXPECT_THROW(StringExtensionMethods::Encrypt(std::string(215, 'a'), "k", store), CryptographicError);
  EXPECT_NO_THROW(StringExtensionMethods::Encrypt(std::string(214, 'a'), "k", store));
  // A damaged key file is an error, not a new key.
  std::ofstream(store.KeyFilePath("broken")) << "not a key";
  // Gives the file the mode a key file normally has, so that its content is the only thing wrong
  // with it.
  chmod(store.KeyFilePath("broken").c_str(), 0600);
  EXPECT_THROW(StringExtensionMethods::Encrypt("a", "broken", store), CryptographicError);
}

TEST_F(RsaTest, DefaultStoreLivesInTheApplicationDataFolder) {
  Engine::Runtime runtime;
  // Without a data folder the default store has no place for its keys, and encryption reports that
  // as an error.
  runtime.App().persistentDataPath = "";
  EXPECT_THROW(StringExtensionMethods::Encrypt("a", "k"), CryptographicError);
  // Set after the failed call on purpose: the next Encrypt must pick up the new path, so the
  // earlier failure may not stick.
  runtime.App().persistentDataPath = root.string();
  std::string cipher = StringExtensionMethods::Encrypt("secret", "save");
  EXPECT_EQ(StringExtensionMethods::Decrypt(cipher, "save"), "secret");
  EXPECT_EQ(RsaKeyStore::Default().folder(), root / "keys");
  EXPECT_TRUE(std::filesystem::exists(RsaKeyStore::Default().KeyFilePath("save")));
}

// ---- layers, rectangles, transforms, vectors ---------------------------------------------------

TEST(CommonExtensionMethods, LayerMasks) {
  // The top bit is shifted as unsigned and then converted, which avoids shifting into the sign bit
  // of an int. The mask -1 has all 32 bits set, so for layers 32 and -1 only the range check can
  // produce false.
  const std::tuple<int, int, bool> contains[] = {
      {1 << 3, 3, true}, {1 << 3, 2, false}, {static_cast<int>(1u << 31), 31, true},
      {-1, 0, true},     {-1, 32, false},    {-1, -1, false}};
  for (const auto& [mask, layer, expected] : contains)
    EXPECT_EQ(CommonExtensionMethods::Contains(mask, layer), expected);
  // Only the highest bit counts, so 6 (bits 1 and 2) gives 2. Both 0 and the mask with only bit 31
  // set give 31; bit 30 is the highest a positive mask can have.
  const std::pair<int, int> layers[] = {{1, 0},          {2, 1}, {6, 2}, {0, 31}, {static_cast<int>(1u << 31), 31},
                                        {0x40000000, 30}};
  for (const auto& [mask, layer] : layers) EXPECT_EQ(CommonExtensionMethods::ToLayer(mask), layer) << mask;
}

class SceneTest : public ::testing::Test {
 protected:
  // The runtime member is already constructed when this body runs, so the scene exists before any
  // test creates an object.
  SceneTest() { runtime.Scenes().CreateScene("Test"); }
  Engine::Runtime runtime;
};

TEST_F(SceneTest, AnchorPresets) {
  using A = Engine::UI::TextAnchor;
  // Written out again instead of being read from AnchorPresets, so that a wrong entry there shows
  // up as a difference.
  const std::pair<A, Engine::Vector2> table[] = {
      {A::UpperLeft, {0, 1}},     {A::UpperCenter, {0.5f, 1}},     {A::UpperRight, {1, 1}},
      {A::MiddleLeft, {0, 0.5f}}, {A::MiddleCenter, {0.5f, 0.5f}}, {A::MiddleRight, {1, 0.5f}},
      {A::LowerLeft, {0, 0}},     {A::LowerCenter, {0.5f, 0}},     {A::LowerRight, {1, 0}},
  };
  auto* rect = Engine::UI::RectTransform::Of(Engine::UI::CreateUIObject("Notice"));
  // A starting position other than zero lets the last check prove that SetAnchoredPosY leaves x at
  // 12.
  rect->SetAnchoredPosition({12, 34});
  for (const auto& [alignment, point] : table) {
    EXPECT_EQ(RectTransformExtensionMethods::AnchorPresets().at(alignment), point);
    RectTransformExtensionMethods::SetAnchor(rect, alignment);
    RectTransformExtensionMethods::SetPivot(rect, alignment);
    EXPECT_EQ(rect->anchorMin(), point);
    EXPECT_EQ(rect->anchorMax(), point);
    EXPECT_EQ(rect->pivot(), point);
  }
  RectTransformExtensionMethods::SetAnchoredPosY(rect, -5);
  EXPECT_EQ(rect->anchoredPosition(), (Engine::Vector2{12, -5}));
}

// Has no behaviour; it gives the searches below a component type that only this test adds.
class Marker : public Engine::Component {};

TEST_F(SceneTest, TaggedComponentsIncludeInactiveOnesInHierarchyOrder) {
  runtime.Tags().DefineTag("Cup");
  auto* root = Engine::GameObject::Create("Root");
  auto* a = Engine::GameObject::Create("A", root->transform());
  auto* b = Engine::GameObject::Create("B", a->transform());
  auto* c = Engine::GameObject::Create("C", root->transform());
  // Every object gets the component, so the tag alone decides which ones are found.
  for (auto* o : {root, a, b, c}) o->AddComponent<Marker>();
  b->SetTag("Cup");
  c->SetTag("Cup");
  a->SetActive(false);  // b is inactive through its parent
  // B sits below A, one level deeper than C, yet is expected first. The search therefore goes down
  // each branch before moving to the next; level by level, C would come first.
  auto found = TransformExtensionMethods::GetComponentsInChildrenWithTag<Marker>(root->transform(), "Cup");
  // ASSERT stops the test here on a wrong size, since the next lines index into the result.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->gameObject(), b);
  EXPECT_EQ(found[1]->gameObject(), c);
  EXPECT_EQ(TransformExtensionMethods::GetComponentInChildrenWithTag<Marker>(root->transform(), "Cup")->gameObject(),
            b);
  // No object carries this tag, and the single-result form answers with null.
  EXPECT_EQ(TransformExtensionMethods::GetComponentInChildrenWithTag<Marker>(root->transform(), "Untagged2"), nullptr);

  // Position and scale move away from their defaults so that the reset below has something to
  // undo.
  root->transform()->SetLocalPosition({1, 2, 3});
  root->transform()->SetLocalScale({2, 2, 2});
  TransformExtensionMethods::AddLocalZ(root->transform(), 1.5f);
  EXPECT_EQ(root->transform()->localPosition(), (Vector3{1, 2, 4.5f}));
  TransformExtensionMethods::ResetTransform(root->transform());
  EXPECT_EQ(root->transform()->localPosition(), Vector3::zero());
  EXPECT_EQ(root->transform()->localScale(), Vector3::one());
  EXPECT_EQ(root->transform()->localRotation(), Engine::Quaternion::identity());
}

TEST(VectorExtensionMethods, RotationsPitchYawAndLines) {
  Vector3 r = VectorExtensionMethods::RotateZ({1, 0, 0}, 90);
  // Compared with a tolerance because the cosine of 90 degrees is not exactly 0 in floating point.
  EXPECT_NEAR(r.x, 0, 1e-6f);
  EXPECT_NEAR(r.y, 1, 1e-6f);
  // With cosine 0 and sine -1, x becomes 0 - 2 * -1 = 2 and y becomes 0. z is copied, so it can be
  // compared exactly.
  Vector3 s = VectorExtensionMethods::RotateZ({0, 2, 5}, -90);
  EXPECT_NEAR(s.x, 2, 1e-6f);
  EXPECT_NEAR(s.y, 0, 1e-6f);
  EXPECT_EQ(s.z, 5);
  EXPECT_EQ(VectorExtensionMethods::RotateX({1, 2, 3}, 45), (Vector3{1, 2, 3}));
  EXPECT_EQ(VectorExtensionMethods::RotateY({1, 2, 3}, 45), (Vector3{1, 2, 3}));
  EXPECT_NEAR(VectorExtensionMethods::GetPitch({0, 1, 1}), -Engine::Mathf::PI / 4, 1e-6f);
  EXPECT_NEAR(VectorExtensionMethods::GetYaw({1, 0, 1}), Engine::Mathf::PI / 4, 1e-6f);
  // y = 2x + 1 through (0, 1) and (2, 5).
  EXPECT_FLOAT_EQ(VectorExtensionMethods::GetYPositionOnLine({0, 1, 9}, {2, 5, -9}, 3), 7);
  // The inverse of the check above: (7 - 1) / 2 gives back the 3 that produced 7.
  EXPECT_FLOAT_EQ(VectorExtensionMethods::GetXPositionOnLine({0, 1, 0}, {2, 5, 0}, 7), 3);
  // Both points have x = 1, so the slope is 4 / 0 and the intercept -4 / 0. The infinities have
  // opposite signs and their sum is not a number. The helpers report a vertical line through such
  // a result, not through an exception, so callers have to test for it.
  EXPECT_FALSE(std::isfinite(VectorExtensionMethods::GetYPositionOnLine({1, 1, 0}, {1, 5, 0}, 3)));
  EXPECT_FALSE(std::isfinite(VectorExtensionMethods::GetXPositionOnLine({1, 1, 0}, {1, 5, 0}, 3)));
}

}  // namespace
}  // namespace Vennik::Extensions
