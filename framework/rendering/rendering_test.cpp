/*
 * Checks the path from authored JSON to the colour or texture a renderer resolves. The plain tests
 * apply values to a bare block or parse data held in memory. The fixture tests add a setter to an
 * object and read the outcome back through the renderer's Resolve calls. Adding the setter to an
 * active object is enough to apply its list, so SetBlock is called directly only to check a
 * repeated application.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/shader.h"
#include "engine/resources/resources.h"
#include "framework/rendering/material_property_block_setter.h"

using namespace Vennik::Optimization::MaterialPropertyBlock;
using Engine::Color;

namespace {

class PropertyBlockSetterTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, and the initializer of renderer calls Add, which reads
  // shared. So shared and go must stay above renderer, and rt stays first so that it exists before
  // the others and is destroyed after them.
  Engine::Runtime rt{Engine::RuntimeOptions{std::make_shared<Engine::FakeClock>()}};
  std::shared_ptr<Engine::Material> shared = std::make_shared<Engine::Material>("Standard", "Supporter");
  Engine::GameObject* go = Engine::GameObject::Create("Supporter");
  Engine::MeshRenderer* renderer = Add(go);

  Engine::MeshRenderer* Add(Engine::GameObject* on) {
    auto* r = on->AddComponent<Engine::MeshRenderer>();
    r->SetSharedMaterial(shared);
    return r;
  }
  static std::shared_ptr<PropertyBlockData> Data(std::vector<std::shared_ptr<BasePropertyData>> list) {
    auto data = std::make_shared<PropertyBlockData>();
    data->Properties = std::move(list);
    return data;
  }
};

// Each id must equal a lookup by the literal name, and a value applied through the id must be
// readable under that name.
TEST(PropertyDataTest, EachKindWritesItsShaderProperty) {
  EXPECT_EQ(MainColorData::PropertyId(), Engine::Shader::PropertyToID("_Color"));
  EXPECT_EQ(EmissionColorData::PropertyId(), Engine::Shader::PropertyToID("_EmissionColor"));
  EXPECT_EQ(MainTextureData::PropertyId(), Engine::Shader::PropertyToID("_MainTex"));

  Engine::MaterialPropertyBlock block;
  MainColorData(Color::red()).Apply(block);
  EmissionColorData(Color::green()).Apply(block);
  auto tex = std::make_shared<Engine::Texture>("Stripes");
  MainTextureData(tex).Apply(block);
  EXPECT_EQ(block.GetColor("_Color"), Color::red());
  EXPECT_EQ(block.GetColor("_EmissionColor"), Color::green());
  EXPECT_EQ(block.GetTexture("_MainTex"), tex);
}

// Covers both starting states: an empty block must not gain an entry, and a block that already has
// a texture must keep it.
TEST(PropertyDataTest, TextureWithoutTextureLeavesThePropertyUntouched) {
  Engine::MaterialPropertyBlock block;
  MainTextureData().Apply(block);
  EXPECT_FALSE(block.HasTexture("_MainTex"));
  auto earlier = std::make_shared<Engine::Texture>("Earlier");
  block.SetTexture("_MainTex", earlier);
  MainTextureData().Apply(block);
  EXPECT_EQ(block.GetTexture("_MainTex"), earlier);
}

// The object is active, so AddComponent runs Awake before it returns and the overrides can be
// checked straight away.
TEST_F(PropertyBlockSetterTest, AppliesOnceWhenCreatedWithoutCopyingTheMaterial) {
  auto* setter = go->AddComponent<MaterialPropertyBlockSetter>(
      Data({std::make_shared<MainColorData>(Color::red()), std::make_shared<EmissionColorData>(Color::blue())}));
  EXPECT_EQ(setter->Renderer(), renderer);
  EXPECT_EQ(renderer->ResolveColor(MainColorData::PropertyId()), Color::red());
  EXPECT_EQ(renderer->ResolveColor(EmissionColorData::PropertyId()), Color::blue());
  EXPECT_EQ(renderer->sharedMaterial(), shared);
  // The shared material still reads white, so the red and blue exist only in this renderer's
  // override block.
  EXPECT_EQ(shared->color(), Color::white());

  // A second renderer on the same material must resolve white; it would show red if the setter had
  // written to the material.
  auto* neighbour = Add(Engine::GameObject::Create("Neighbour"));
  EXPECT_EQ(neighbour->ResolveColor(MainColorData::PropertyId()), Color::white());
}

// Both entries write the same id into one block, red first and then blue, so blue is what remains.
TEST_F(PropertyBlockSetterTest, LaterEntryOfTheSamePropertyWins) {
  go->AddComponent<MaterialPropertyBlockSetter>(
      Data({std::make_shared<MainColorData>(Color::red()), std::make_shared<MainColorData>(Color::blue())}));
  EXPECT_EQ(renderer->ResolveColor(MainColorData::PropertyId()), Color::blue());
}

// The float and the texture are on the renderer before the setter exists, so they last only if
// SetBlock starts from the renderer's current block and not from an empty one.
TEST_F(PropertyBlockSetterTest, ValuesSetByOthersSurvive) {
  Engine::MaterialPropertyBlock theirs;
  theirs.SetFloat("_Glossiness", 0.75f);
  auto tex = std::make_shared<Engine::Texture>("Theirs");
  theirs.SetTexture("_MainTex", tex);
  renderer->SetPropertyBlock(theirs);

  // The texture entry holds no texture, so it must not clear the one set above.
  go->AddComponent<MaterialPropertyBlockSetter>(
      Data({std::make_shared<MainColorData>(Color::green()), std::make_shared<MainTextureData>()}));
  EXPECT_EQ(renderer->ResolveColor(MainColorData::PropertyId()), Color::green());
  EXPECT_EQ(renderer->ResolveFloat(Engine::Shader::PropertyToID("_Glossiness")), 0.75f);
  EXPECT_EQ(renderer->ResolveTexture(MainTextureData::PropertyId()), tex);
}

// Awake is held back while the object is inactive, so the setter's data and the renderer can
// arrive in either order until SetActive(true) runs it.
TEST_F(PropertyBlockSetterTest, InactiveObjectGetsItsValuesWhenItWakes) {
  Engine::GameObject* later = Engine::GameObject::Create("Later");
  later->SetActive(false);
  auto* setter =
      later->AddComponent<MaterialPropertyBlockSetter>(Data({std::make_shared<MainColorData>(Color::red())}));
  auto* r = Add(later);  // added after the setter: fine while the object sleeps
  EXPECT_FALSE(r->HasPropertyBlock());
  later->SetActive(true);
  EXPECT_EQ(r->ResolveColor(MainColorData::PropertyId()), Color::red());

  // Calling it again applies the same values over the current ones.
  Engine::MaterialPropertyBlock block;
  // Puts black over the red on the renderer itself, so the red seen at the end can only come from
  // the second SetBlock.
  r->GetPropertyBlock(block);
  block.SetColor("_Color", Color::black());
  r->SetPropertyBlock(block);
  setter->SetBlock();
  EXPECT_EQ(r->ResolveColor(MainColorData::PropertyId()), Color::red());
}

// Each missing half takes its own early return in SetBlock, ahead of the write-back, so the error
// is logged and the test carries on.
TEST_F(PropertyBlockSetterTest, MissingRendererOrDataIsReportedNotFatal) {
  Engine::LogCapture capture;
  Engine::GameObject* bare = Engine::GameObject::Create("Bare");
  auto* setter = bare->AddComponent<MaterialPropertyBlockSetter>(Data({std::make_shared<MainColorData>(Color::red())}));
  // Awake has already failed and logged by now; this call repeats the search and still gets null.
  EXPECT_EQ(setter->Renderer(), nullptr);
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error, "MaterialPropertyBlockSetter on 'Bare' found no renderer"));

  // The default constructor leaves the data null. This object has a renderer, so the first check
  // passes and the second one reports.
  go->AddComponent<MaterialPropertyBlockSetter>();
  EXPECT_TRUE(capture.Contains(Engine::LogLevel::Error,
                               "MaterialPropertyBlockSetter on 'Supporter' has no property block data"));
  EXPECT_FALSE(renderer->HasPropertyBlock());
}

// Three numbers must give alpha 1, and the item without a texture must still become an entry,
// which makes four. That entry writes nothing, so Checker is the texture left in the block.
TEST(PropertyBlockDataTest, ReadsAuthoredData) {
  Engine::DataAsset asset(nlohmann::json::parse(R"({"Properties": [
      {"Type": "MainColorData", "Color": [1, 0, 0, 1]},
      {"Type": "EmissionColorData", "Color": [0.5, 0.25, 0]},
      {"Type": "MainTextureData"},
      {"Type": "MainTextureData", "Texture": "Checker"}]})"),
                          "Blocks/Supporter.json");
  auto data = PropertyBlockData::FromData(asset.Root());
  ASSERT_EQ(data->Properties.size(), 4u);
  Engine::MaterialPropertyBlock block;
  for (auto& p : data->Properties) p->Apply(block);
  EXPECT_EQ(block.GetColor("_Color"), Color::red());
  EXPECT_EQ(block.GetColor("_EmissionColor"), (Color{0.5f, 0.25f, 0.0f, 1.0f}));
  // An ASSERT, because the next line dereferences the texture.
  ASSERT_TRUE(block.GetTexture("_MainTex"));
  EXPECT_EQ(block.GetTexture("_MainTex")->name(), "Checker");
}

// Each row pairs bad data with the member path its error must contain: an unknown type, a colour
// of two numbers, a colour left out and a missing list.
TEST(PropertyBlockDataTest, BadDataNamesFileAndMember) {
  struct Bad {
    const char* json;
    const char* where;
  };
  for (const Bad& bad : {Bad{R"({"Properties": [{"Type": "GlowData"}]})", "Properties[0].Type"},
                         Bad{R"({"Properties": [{"Type": "MainColorData", "Color": [1, 0]}]})", "Properties[0].Color"},
                         Bad{R"({"Properties": [{"Type": "MainColorData"}]})", "Properties[0].Color"},
                         Bad{R"({"Items": []})", "Properties"}}) {
    // The second argument is the file name that the error text has to repeat.
    Engine::DataAsset asset(nlohmann::json::parse(bad.json), "Blocks/Bad.json");
    try {
      PropertyBlockData::FromData(asset.Root());
      // Reached only if FromData returns, so bad data that is accepted fails the test.
      ADD_FAILURE() << "accepted " << bad.json;
    } catch (const Engine::DataError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("Blocks/Bad.json"), std::string::npos) << what;
      EXPECT_NE(what.find(bad.where), std::string::npos) << what;
    }
  }
}

}  // namespace
