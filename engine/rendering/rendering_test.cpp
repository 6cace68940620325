/*
 * Tests the rendering components without a window, by stepping a runtime on a fake clock and
 * reading back their state. The fixtures build the clock, the runtime and its rendering system,
 * and Frames moves time on in fixed steps, so particle counts and trail ages can be worked out by
 * hand. Particle tests create their systems through Make, which sets them up before they wake. The
 * material, mesh, line and camera tests mostly call the objects directly and need frames only
 * where time or deferred destruction matters.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/light.h"
#include "engine/rendering/line_renderer.h"
#include "engine/rendering/material.h"
#include "engine/rendering/material_property_block.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/particle_system.h"
#include "engine/rendering/rendering_system.h"
#include "engine/rendering/trail_renderer.h"

using namespace Engine;

namespace {

// Compares each axis on its own, so the tolerance is per component and not a distance. The whole
// vector is printed on failure, as one axis alone says little.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << actual;
}

class RenderingTest : public ::testing::Test {
 protected:
  // Declaration order matters: the runtime is built from the clock, and the rendering system is
  // fetched from the runtime.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  Runtime rt{RuntimeOptions{clock, 1234u, true}};
  RenderingSystem& rendering = rt.Service<RenderingSystem>();

  // The clock moves before the frame runs, so the first frame already has a delta of dt. Eight
  // default steps make exactly one second, with no rounding to blur the checks at cycle and
  // lifetime limits.
  void Frames(int n, double dt = 0.125) {  // exact in binary
    for (int i = 0; i < n; ++i) {
      clock->Advance(dt);
      rt.Frame();
    }
  }
};

// ---- particles -------------------------------------------------------------------------------

class ParticleTest : public RenderingTest {
 protected:
  // The base fixture is built first, so the runtime exists by the time this object is created.
  GameObject* go = GameObject::Create("Effect");
  ParticleSystem* ps = nullptr;

  // Built inactive so the settings are in place when it wakes and plays.
  ParticleSystem* Make(GameObject* on, float duration, bool loop, float lifetime,
                       std::vector<ParticleSystem::Burst> bursts, float rate = 0.0f) {
    on->SetActive(false);
    auto* system = on->AddComponent<ParticleSystem>();
    system->main().duration = duration;
    system->main().loop = loop;
    system->main().startLifetime = lifetime;
    // The rate is 0 unless a test asks for one; the module's default of 10 per second would add
    // particles to the burst counts.
    system->emission().rateOverTime = rate;
    system->emission().SetBursts(std::move(bursts));
    on->SetActive(true);
    return system;
  }
};

TEST_F(ParticleTest, BurstEmitsItsCountOnTheFirstFrameAndPlaysOnAwake) {
  // A burst lists its time, count, cycles and interval; the last two are left at one firing here.
  ps = Make(go, 1.0f, false, 2.0f, {{0.0f, 7.0f}});
  EXPECT_TRUE(ps->isPlaying());
  // Waking starts the system but emits nothing; particles appear when a frame moves the
  // simulation.
  EXPECT_EQ(ps->particleCount(), 0);
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 7);
  Frames(4);  // past the burst time: no more
  EXPECT_EQ(ps->particleCount(), 7);
}

TEST_F(ParticleTest, RepeatedBurstCyclesAndCountRounding) {
  // The burst fires at 0, 0.25 and 0.5 s, and each time 2.6 rounds to 3 particles. The checks fall
  // at 0.125, 0.375 and 0.875 s and so see one, two and three firings. The last one also shows
  // that no fourth firing comes at 0.75 s.
  ps = Make(go, 2.0f, false, 5.0f, {{0.0f, 2.6f, 3, 0.25f}});
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 3);
  Frames(2);
  EXPECT_EQ(ps->particleCount(), 6);
  Frames(4);
  EXPECT_EQ(ps->particleCount(), 9);
}

TEST_F(ParticleTest, LifetimeEndsParticlesAndAFinishedSystemStops) {
  ps = Make(go, 0.25f, false, 0.5f, {{0.0f, 4.0f}});
  Frames(4);  // born at the end of the first frame: 0.125 s of life left
  EXPECT_EQ(ps->particleCount(), 4);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());  // the cycle is over
  // The fifth frame uses up the last 0.125 s of life. With the cycle over and no particle left,
  // the system goes to stopped by itself.
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isStopped());
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleTest, StopLetsParticlesPlayOutStopAndClearRemovesThem) {
  ps = Make(go, 5.0f, true, 0.5f, {{0.0f, 5.0f}});
  Frames(1);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(ps->isEmitting());
  // Not playing is not yet stopped: isStopped also needs the particle list to be empty.
  EXPECT_FALSE(ps->isStopped());
  EXPECT_TRUE(ps->IsAlive());
  EXPECT_EQ(ps->particleCount(), 5);
  // Four frames are 0.5 s, the full lifetime, so particles keep ageing after Stop.
  Frames(4);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());

  ps->Play();  // from the start: the burst fires again
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 5);
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleTest, ClearKeepsPlayingAndPlayWhilePlayingDoesNotRestart) {
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 5.0f}}, 8.0f);
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 6);  // 5 from the burst, 1 from 8/s over 0.125 s
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->isPlaying());
  // Had this restarted the cycle, the burst at 0 would fire again and the next count would be 6
  // instead of 1.
  ps->Play();
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 1);  // rate only; the burst is behind
  // Stop then Play, as the pooled effects do, fires the burst again.
  ps->Stop();
  ps->Play();
  Frames(1);
  // One particle is left from the frame before, since a plain Stop keeps it; the restarted cycle
  // adds 5 from the burst and 1 from the rate.
  EXPECT_EQ(ps->particleCount(), 7);
}

TEST_F(ParticleTest, LoopingSystemRepeatsItsBurstsEveryCycle) {
  ps = Make(go, 0.5f, true, 10.0f, {{0.0f, 2.0f}});
  // Four frames end exactly at 0.5 s, where the second cycle begins. The burst at that moment
  // belongs to the next frame, so the count is still 2.
  Frames(4);
  EXPECT_EQ(ps->particleCount(), 2);
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 4);
  // Now 17 frames, or 2.125 s, have passed. Cycles began at 0, 0.5, 1, 1.5 and 2 s, and five
  // bursts of 2 give 10; the lifetime of 10 s keeps them all alive.
  Frames(12);
  EXPECT_EQ(ps->particleCount(), 10);
  EXPECT_TRUE(ps->isPlaying());

  // A frame longer than the cycle runs each cycle it spans.
  auto* quick = Make(GameObject::Create("Quick"), 0.05f, true, 10.0f, {{0.0f, 1.0f}});
  Frames(1);
  EXPECT_EQ(quick->particleCount(), 3);  // cycles starting at 0, 0.05 and 0.1
}

TEST_F(ParticleTest, RateOverTimeCarriesFractions) {
  ps = Make(go, 5.0f, true, 10.0f, {}, 10.0f);
  // Each frame is due 1.25 particles. Dropping the fraction every time would give 8 after eight
  // frames; carrying it gives the full 10.
  Frames(8);
  EXPECT_EQ(ps->particleCount(), 10);
}

TEST_F(ParticleTest, StartSizeAndColourConstantOrRange) {
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 20.0f}});
  // Make has already started the system, but no frame has run. Stopping here lets Play begin a new
  // cycle with the changed start values.
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  ps->main().startSize = 4.0f;
  ps->main().startColor = Color::red();
  ps->Play();
  Frames(1);
  ASSERT_EQ(ps->particleCount(), 20);
  for (auto& p : ps->particles()) {
    EXPECT_EQ(p.startSize, 4.0f);
    EXPECT_EQ(p.startColor, Color::red());
  }
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  // Two arguments select the drawn range, while the single values above became constants through
  // the implicit constructor.
  ps->main().startSize = MinMaxCurve(1.0f, 2.0f);
  ps->main().startColor = MinMaxGradient(Color::black(), Color::white());
  ps->Play();
  Frames(1);
  // Both start outside the range of 1 to 2 on the far side, so the first particle replaces them.
  // If no particle came, lo would stay 3 and hi 0, and the final comparison would fail.
  float lo = 3, hi = 0;
  for (auto& p : ps->particles()) {
    lo = std::min(lo, p.startSize);
    hi = std::max(hi, p.startSize);
    EXPECT_GE(p.startColor.r, 0.0f);
    EXPECT_LE(p.startColor.r, 1.0f);
  }
  EXPECT_GE(lo, 1.0f);
  EXPECT_LE(hi, 2.0f);
  EXPECT_LT(lo, hi);  // drawn, not one value
}

TEST_F(ParticleTest, BurstCanBeReadAndRewritten) {
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 4.0f}});
  ps->Stop();
  auto burst = ps->emission().GetBurst(0);
  EXPECT_EQ(burst.count.constant(), 4.0f);
  // GetBurst returned a copy, so this edit has no effect on the system until SetBurst writes it
  // back.
  burst.count = 12.0f;
  ps->emission().SetBurst(0, burst);
  LogCapture capture;
  // The list holds one burst, so index 3 is refused. The count of 12 below shows that the refused
  // call changed nothing.
  ps->emission().SetBurst(3, burst);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "SetBurst index 3 out of range"));
  ps->Play();
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(ParticleTest, MaxParticlesCapsEmission) {
  // Set up by hand because Make has no parameter for the particle limit. The object is inactive
  // first, so the limit is in place when the system wakes.
  go->SetActive(false);
  ps = go->AddComponent<ParticleSystem>();
  ps->main().maxParticles = 5;
  ps->emission().rateOverTime = 0.0f;
  ps->emission().SetBursts({{0.0f, 50.0f}});
  go->SetActive(true);
  // The burst asks for 50, but emission ends at the limit of 5 and the surplus is dropped.
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 5);
}

TEST_F(ParticleTest, PauseFreezesEverything) {
  ps = Make(go, 5.0f, true, 0.25f, {{0.0f, 3.0f}}, 8.0f);
  Frames(1);
  ps->Pause();
  EXPECT_TRUE(ps->isPaused());
  // One second is four times the lifetime, so the 3 burst particles and the 1 from the rate
  // survive only because their ageing is paused too.
  Frames(8);
  EXPECT_EQ(ps->particleCount(), 4);
  ps->Play();
  EXPECT_TRUE(ps->isPlaying());
  // Two frames are 0.25 s, which ends all four old particles. The rate adds one in each frame, and
  // neither of those is old enough to die.
  Frames(2);  // the burst particles expire; the rate goes on
  EXPECT_EQ(ps->particleCount(), 2);
}

TEST_F(ParticleTest, ChildrenFollowByDefault) {
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 2.0f}});
  GameObject* child = GameObject::Create("Sparks", go->transform());
  auto* sparks = Make(child, 1.0f, false, 5.0f, {{0.0f, 3.0f}});
  Frames(1);
  // Called on the parent only; the child is reached through the default of including children.
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(sparks->particleCount(), 0);
  EXPECT_FALSE(sparks->isPlaying());
  ps->Play(false);
  EXPECT_FALSE(sparks->isPlaying());
  // The parent is already playing and just goes on, but the call still starts the stopped child.
  ps->Play();
  EXPECT_TRUE(sparks->isPlaying());
  Frames(1);
  // Without children the parent alone is cleared, which leaves the child's 3 particles for the
  // IsAlive checks to tell the two modes apart.
  ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(sparks->particleCount(), 3);
  EXPECT_TRUE(sparks->isPlaying());
  EXPECT_TRUE(ps->IsAlive());  // the child still has particles
  EXPECT_FALSE(ps->IsAlive(false));
  ps->Clear();
  EXPECT_EQ(sparks->particleCount(), 0);
}

TEST_F(ParticleTest, DeactivationClearsAndReactivationPlaysAgain) {
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 4.0f}});
  Frames(1);
  go->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  // Reactivation starts a new cycle, so the burst fires again and the count is 4, with nothing
  // carried over from before.
  go->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 4);
}

TEST_F(ParticleTest, ParticlesMoveAlongTheEmitterForward) {
  go->transform()->SetPosition({1, 2, 3});
  go->transform()->SetEulerAngles({0, 90, 0});  // forward is +x
  ps = Make(go, 1.0f, false, 5.0f, {{0.0f, 1.0f}});
  // Set after waking, yet in time: the speed is read when a particle is emitted, and no frame has
  // run so far.
  ps->main().startSpeed = 2.0f;
  Frames(2);
  ASSERT_EQ(ps->particleCount(), 1);
  // The particle is born at x = 1 at the end of the first frame. The second moves it by 2 * 0.125
  // = 0.25 along +x.
  ExpectNear(ps->particles()[0].position, {1.25f, 2, 3});  // one frame of movement after birth
}

// ---- materials and overrides -----------------------------------------------------------------

TEST_F(RenderingTest, ShaderPropertyIdsAreStablePerName) {
  int color = Shader::PropertyToID("_Color");
  EXPECT_EQ(Shader::PropertyToID("_Color"), color);
  EXPECT_NE(Shader::PropertyToID("_EmissionColor"), color);
  // Real ids are above 0, which leaves 0 free as an id without a name.
  EXPECT_GT(color, 0);
  EXPECT_EQ(Shader::PropertyName(color), "_Color");
  EXPECT_EQ(Shader::PropertyName(0), "");
  EXPECT_EQ(Material::MainColorId(), color);
}

TEST_F(RenderingTest, MaterialInstanceIsCopiedOnFirstAccessSharedStaysShared) {
  auto shared = std::make_shared<Material>("Standard", "Ball");
  shared->SetColor("_EmissionColor", Color::black());
  auto* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
  auto* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);

  // From here on slot 0 of a holds the copy, so sharedMaterial() on a returns it as well, while b
  // keeps the original.
  auto own = a->material();
  ASSERT_TRUE(own);
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->name(), "Ball (Instance)");
  EXPECT_EQ(own->GetColor("_EmissionColor"), Color::black());  // values copied
  EXPECT_EQ(a->material(), own);                               // made once
  EXPECT_EQ(a->sharedMaterial(), own);
  own->SetColor(Color::red());
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(b->sharedMaterial(), shared);

  shared->SetColor(Color::blue());  // a theme change reaches every sharer, not the copy
  EXPECT_EQ(b->ResolveColor(Material::MainColorId()), Color::blue());
  EXPECT_EQ(a->ResolveColor(Material::MainColorId()), Color::red());

  // Another renderer's copy, or a re-assigned asset, is copied again on access.
  b->SetMaterial(own);
  // The copy carries the id of a as its owner, so b does not take it for its own and makes
  // another.
  EXPECT_NE(b->material(), own);
  a->SetMaterial(shared);
  // The assigned asset is not marked as made by a, so the earlier copy does not count and a new
  // one is made.
  EXPECT_NE(a->material(), shared);
  EXPECT_EQ(shared->color(), Color::blue());
}

TEST_F(RenderingTest, MaterialsCopiesEverySlotAndEmptySlotsGiveNull) {
  auto* r = GameObject::Create("R")->AddComponent<MeshRenderer>();
  // No slot exists yet, so there is nothing to copy and no material is made up.
  EXPECT_EQ(r->material(), nullptr);
  auto m1 = std::make_shared<Material>("Standard", "One");
  auto m2 = std::make_shared<Material>("Unlit", "Two");
  r->SetSharedMaterials({m1, m2});
  auto copies = r->materials();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], m1);
  EXPECT_NE(copies[1], m2);
  EXPECT_EQ(copies[1]->shader(), "Unlit");
  // Both slots now carry this renderer's mark, so a second call returns the same objects.
  EXPECT_EQ(r->materials(), copies);
}

TEST_F(RenderingTest, MaterialValuesByName) {
  Material m("Standard", "Cup");
  EXPECT_EQ(m.color(), Color::white());
  EXPECT_FALSE(m.HasProperty("_Glossiness"));
  m.SetFloat("_Glossiness", 0.5f);
  m.SetVector("_Tiling", {2, 2, 0, 0});
  auto tex = std::make_shared<Texture>("Wood", 256, 256);
  m.SetMainTexture(tex);
  EXPECT_TRUE(m.HasProperty("_Glossiness"));
  EXPECT_EQ(m.GetFloat("_Glossiness"), 0.5f);
  EXPECT_EQ(m.GetVector("_Tiling"), (Vector4{2, 2, 0, 0}));
  EXPECT_EQ(m.GetTexture("_MainTex"), tex);
  // An absent colour reads as clear, unlike the main colour, which a new material already holds as
  // white.
  EXPECT_EQ(m.GetColor("_Missing"), Color::clear());
  Material other("Standard", "Other");
  // Copies the values and shares the texture pointer, but leaves the target's name alone.
  other.CopyPropertiesFromMaterial(m);
  EXPECT_EQ(other.mainTexture(), tex);
  EXPECT_EQ(other.name(), "Other");
  uint64_t before = m.version();
  m.SetColor(Color::green());
  EXPECT_GT(m.version(), before);
}

TEST_F(RenderingTest, PropertyBlockOverridesOneRendererAndLeavesTheMaterial) {
  auto shared = std::make_shared<Material>("Standard", "Crowd");
  auto* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
  auto* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);
  int color = Shader::PropertyToID("_Color");
  int emission = Shader::PropertyToID("_EmissionColor");
  auto tex = std::make_shared<Texture>("Shirt");

  MaterialPropertyBlock block;
  block.SetColor("_Color", Color::red());
  block.SetFloat("_Glossiness", 0.25f);
  block.SetTexture("_MainTex", tex);
  a->SetPropertyBlock(block);
  block.SetColor("_Color", Color::green());  // the renderer took a copy

  EXPECT_EQ(a->ResolveColor(color), Color::red());
  EXPECT_EQ(a->ResolveFloat(Shader::PropertyToID("_Glossiness")), 0.25f);
  EXPECT_EQ(a->ResolveTexture(Material::MainTextureId()), tex);
  EXPECT_EQ(a->ResolveColor(emission), Color::clear());  // not overridden, not in the material
  EXPECT_EQ(b->ResolveColor(color), Color::white());
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(a->sharedMaterial(), shared);  // no copy was made

  MaterialPropertyBlock read;
  // Put in first to show that GetPropertyBlock replaces the contents of the block and does not
  // merge into them.
  read.SetColor(emission, Color::blue());  // replaced by the renderer's values
  a->GetPropertyBlock(read);
  EXPECT_EQ(read.GetColor(color), Color::red());
  EXPECT_FALSE(read.HasColor(emission));

  read.Clear();
  EXPECT_TRUE(read.isEmpty());
  // Setting an empty block is how overrides are removed; the colour then falls back to the
  // material's white.
  a->SetPropertyBlock(read);
  EXPECT_FALSE(a->HasPropertyBlock());
  EXPECT_EQ(a->ResolveColor(color), Color::white());

  LogCapture capture;
  // The error text names the property, which is found from its id, so the log shows which call
  // went wrong.
  read.SetTexture("_MainTex", nullptr);
  EXPECT_FALSE(read.HasTexture("_MainTex"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "null texture for '_MainTex'"));
}

// ---- meshes ----------------------------------------------------------------------------------

struct PrimitiveCase {
  // One row of the primitive table: the expected bounding size, optional counts and, for flat
  // shapes, the side the triangles must face.
  PrimitiveType type;
  Vector3 size;
  int vertices;  // -1: not pinned
  int triangles;
  bool flat;
  Vector3 facing;  // flat shapes only
};

// The test library finds this by argument type and prints the primitive's name for a failing case
// instead of its raw bytes.
void PrintTo(const PrimitiveCase& c, std::ostream* os) { *os << PrimitiveTypeName(c.type); }

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, SizeAndOutwardFacingTriangles) {
  const PrimitiveCase& c = GetParam();
  auto mesh = Mesh::CreatePrimitive(c.type);
  EXPECT_EQ(mesh->name(), PrimitiveTypeName(c.type));
  ExpectNear(mesh->bounds().size(), c.size, 1e-4f);
  ExpectNear(mesh->bounds().center(), Vector3::zero(), 1e-4f);
  if (c.vertices >= 0) {
    EXPECT_EQ(mesh->vertexCount(), c.vertices);
  }
  if (c.triangles >= 0) {
    EXPECT_EQ(static_cast<int>(mesh->triangles().size()) / 3, c.triangles);
  }
  ASSERT_EQ(mesh->normals().size(), mesh->vertices().size());
  ASSERT_EQ(mesh->uv().size(), mesh->vertices().size());
  ASSERT_EQ(mesh->triangles().size() % 3, 0u);
  const auto& v = mesh->vertices();
  const auto& t = mesh->triangles();
  for (size_t i = 0; i < t.size(); i += 3) {
    Vector3 a = v[static_cast<size_t>(t[i])], b = v[static_cast<size_t>(t[i + 1])],
            d = v[static_cast<size_t>(t[i + 2])];
    // The cross product follows the vertex order, so its sign tells the winding; a near-zero
    // length means the three corners lie on one line or coincide.
    Vector3 n = Vector3::Cross(b - a, d - a);
    ASSERT_GT(n.magnitude(), 1e-7f) << "degenerate triangle " << i / 3;
    // The solids are convex and centred on the origin, so a triangle's centroid points outwards. A
    // flat shape passes through the origin, where its centroids lie in the surface and give no
    // side, so the table supplies the direction.
    Vector3 out = c.flat ? c.facing : (a + b + d) / 3.0f;
    ASSERT_GT(Vector3::Dot(n, out), 0.0f) << "triangle " << i / 3 << " faces inward";
  }
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(mesh->normals()[i].magnitude(), 1.0f, 1e-4f);
    // A vertex at the origin has no outward direction to compare with. Zero is allowed for the
    // others, as a normal may be at right angles to the position.
    if (!c.flat && v[i].magnitude() > 1e-4f) {
      EXPECT_GE(Vector3::Dot(mesh->normals()[i], v[i]), 0.0f);
    }
  }
}

// The cube needs 4 vertices for each of 6 faces, 24 in all, because corners are not shared between
// faces with different normals. The plane is a grid of 11 by 11 vertices, giving 10 * 10 * 2 = 200
// triangles. Curved shapes leave their counts open, so their detail may change.
INSTANTIATE_TEST_SUITE_P(Primitives, PrimitiveTest,
                         ::testing::Values(PrimitiveCase{PrimitiveType::Cube, {1, 1, 1}, 24, 12, false, {}},
                                           PrimitiveCase{PrimitiveType::Sphere, {1, 1, 1}, -1, -1, false, {}},
                                           PrimitiveCase{PrimitiveType::Cylinder, {1, 2, 1}, -1, -1, false, {}},
                                           PrimitiveCase{PrimitiveType::Capsule, {1, 2, 1}, -1, -1, false, {}},
                                           PrimitiveCase{PrimitiveType::Plane, {10, 0, 10}, 121, 200, true, {0, 1, 0}},
                                           PrimitiveCase{PrimitiveType::Quad, {1, 1, 0}, 4, 2, true, {0, 0, -1}}),
                         [](const auto& p) { return std::string(PrimitiveTypeName(p.param.type)); });

TEST_F(RenderingTest, CreatePrimitiveSharesMeshAndDefaultMaterial) {
  GameObject* one = CreatePrimitive(PrimitiveType::Cube);
  GameObject* two = CreatePrimitive(PrimitiveType::Cube);
  EXPECT_EQ(one->name(), "Cube");
  auto* f1 = one->GetComponent<MeshFilter>();
  auto* f2 = two->GetComponent<MeshFilter>();
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(f1->sharedMesh(), f2->sharedMesh());
  EXPECT_EQ(f1->sharedMesh(), rendering.PrimitiveMesh(PrimitiveType::Cube));
  EXPECT_EQ(one->GetComponent<MeshRenderer>()->sharedMaterial(), rendering.DefaultMaterial());
  EXPECT_EQ(rendering.DefaultMaterial()->name(), "Default-Material");

  // Like material() on a renderer, mesh() makes a private copy once and keeps it in the filter.
  auto own = f1->mesh();
  EXPECT_NE(own, f2->sharedMesh());
  EXPECT_EQ(own->name(), "Cube Instance");
  EXPECT_EQ(f1->mesh(), own);
  // Replaces the copy's vertices and refreshes its bounds to 2 by 3 by 0; the shared cube keeps
  // its 24 vertices.
  own->SetVertices({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}});
  EXPECT_EQ(f2->sharedMesh()->vertexCount(), 24);
  ExpectNear(own->bounds().size(), {2, 3, 0});
  LogCapture capture;
  // Only indices 0 to 2 exist after the change above, so 5 is refused with an error.
  own->SetTriangles({0, 1, 5});
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "out of range"));
}

// ---- lines and trails ------------------------------------------------------------------------

TEST_F(RenderingTest, LinePositionsWidthsAndColours) {
  GameObject* go = GameObject::Create("Line");
  auto* line = go->AddComponent<LineRenderer>();
  // New points start at zero, which is why point 1 reads as zero below without being set.
  line->SetPositionCount(3);
  line->SetPosition(0, {0, 1, 0});
  line->SetPosition(2, {0, 0, 5});
  EXPECT_EQ(line->positionCount(), 3);
  EXPECT_EQ(line->GetPosition(1), Vector3::zero());
  EXPECT_EQ(line->GetPosition(2), (Vector3{0, 0, 5}));
  {
    LogCapture capture;
    // The valid indices are 0 to 2. This write and the read at -1 each log one error, hence the
    // count of 2.
    line->SetPosition(3, {1, 1, 1});
    EXPECT_EQ(line->GetPosition(-1), Vector3::zero());
    EXPECT_EQ(capture.Count(LogLevel::Error), 2u);
  }
  // Shrinking drops points from the end and keeps the first; a negative count is treated as 0.
  line->SetPositionCount(1);
  EXPECT_EQ(line->positions(), std::vector<Vector3>{Vector3(0, 1, 0)});
  line->SetPositionCount(-4);
  EXPECT_EQ(line->positionCount(), 0);

  line->SetPositions({{1, 0, 0}});
  // Moving the object matters only in local space: (1, 0, 0) stays put in world space and becomes
  // (1, 0, 10) once the points follow the transform.
  go->transform()->SetPosition({0, 0, 10});
  EXPECT_EQ(line->GetWorldPosition(0), (Vector3{1, 0, 0}));
  line->SetUseWorldSpace(false);
  EXPECT_EQ(line->GetWorldPosition(0), (Vector3{1, 0, 10}));

  line->SetStartWidth(0.1f);
  line->SetEndWidth(0.05f);
  line->SetStartColor(Color::red());
  EXPECT_EQ(line->startWidth(), 0.1f);
  EXPECT_EQ(line->endWidth(), 0.05f);
  EXPECT_EQ(line->startColor(), Color::red());
  EXPECT_EQ(line->endColor(), Color::white());
  line->SetEnabled(false);
  EXPECT_FALSE(line->enabled());
}

TEST_F(RenderingTest, TrailRecordsMovementForItsTimeAndClears) {
  GameObject* ball = GameObject::Create("Ball");
  auto* trail = ball->AddComponent<TrailRenderer>();
  trail->SetTime(0.5f);
  // Each frame samples the position after the move, so the points lie at z = 1, 2 and 3, and the
  // starting position is never recorded.
  for (int i = 1; i <= 3; ++i) {
    ball->transform()->SetPosition({0, 0, static_cast<float>(i)});
    Frames(1);
  }
  ASSERT_EQ(trail->positionCount(), 3);
  EXPECT_EQ(trail->GetPosition(2), (Vector3{0, 0, 3}));
  Frames(1);  // standing still lays no point
  EXPECT_EQ(trail->positionCount(), 3);
  // The three points are now 0.625, 0.5 and 0.375 s old. Only the last remains, so a point goes as
  // soon as its age reaches the trail's time.
  Frames(2);  // the first points are older than 0.5 s now
  EXPECT_EQ(trail->positionCount(), 1);

  trail->SetEmitting(false);
  ball->transform()->SetPosition({0, 0, 9});
  Frames(1);  // the last point ages out and no new one is laid
  EXPECT_EQ(trail->positionCount(), 0);
  trail->SetEmitting(true);
  // Emission resumes with a point at the present position; the move made while it was off leaves
  // no point of its own.
  Frames(1);
  ASSERT_EQ(trail->positionCount(), 1);
  EXPECT_EQ(trail->GetPosition(0), (Vector3{0, 0, 9}));
  trail->Clear();
  EXPECT_EQ(trail->positionCount(), 0);
}

// ---- cameras ---------------------------------------------------------------------------------

class CameraTest : public RenderingTest {
 protected:
  GameObject* eye = GameObject::Create("Eye");
  Camera* cam = eye->AddComponent<Camera>();
};

TEST_F(CameraTest, PointStraightAheadMapsToTheViewportCentre) {
  // The target is 10 units in front at the same height, so it lands in the middle, and z carries
  // the distance from the camera. On the default 1080 by 1920 screen the middle is (540, 960).
  eye->transform()->SetPosition({0, 1, -10});
  ExpectNear(cam->WorldToViewportPoint({0, 1, 0}), {0.5f, 0.5f, 10.0f});
  ExpectNear(cam->WorldToScreenPoint({0, 1, 0}), {540.0f, 960.0f, 10.0f}, 1e-3f);
  EXPECT_NEAR(cam->aspect(), 1080.0f / 1920.0f, 1e-6f);
}

TEST_F(CameraTest, OffAxisPointsMatchHandComputedValues) {
  // fov 60: tan 30 = 0.57735; aspect 0.5625.
  eye->transform()->SetPosition({0, 1, -10});
  // At depth 10 half the view height is 5.7735, and half the width is that times 0.5625, or
  // 3.2476. So x = 1 maps to 0.5 + 1 / 3.2476 / 2 = 0.65396.
  ExpectNear(cam->WorldToViewportPoint({1, 1, 0}), {0.65396f, 0.5f, 10.0f});
  ExpectNear(cam->WorldToViewportPoint({0, 3, 10}), {0.5f, 0.586603f, 20.0f});
  ExpectNear(cam->WorldToScreenPoint({1, 1, 0}), {706.2769f, 960.0f, 10.0f}, 2e-3f);

  // Turned to look along +x: world +z is to the camera's left.
  eye->transform()->SetPosition({0, 0, 0});
  eye->transform()->SetEulerAngles({0, 90, 0});
  ExpectNear(cam->WorldToViewportPoint({5, 0, 0}), {0.5f, 0.5f, 5.0f});
  ExpectNear(cam->WorldToViewportPoint({5, 0, 1}), {0.19208f, 0.5f, 5.0f});
  // Three units to the right at depth 5 is beyond the edge, and the result above 1 shows that
  // viewport points are not clamped.
  ExpectNear(cam->WorldToViewportPoint({5, 2, -3}), {1.42376f, 0.846410f, 5.0f});
}

TEST_F(CameraTest, ViewportAndScreenRoundTripsAndRays) {
  eye->transform()->SetPosition({1, 4, -6});
  eye->transform()->SetEulerAngles({20, -15, 0});
  // The camera is both pitched and turned, so an error in the axis order or in an inverse would
  // show up in the round trip.
  for (Vector3 p : {Vector3{0, 0, 0}, Vector3{2, 1, 3}, Vector3{-3, 0.5f, 8}}) {
    Vector3 v = cam->WorldToViewportPoint(p);
    ExpectNear(cam->ViewportToWorldPoint(v), p, 1e-3f);
    Vector3 s = cam->WorldToScreenPoint(p);
    ExpectNear(cam->ScreenToWorldPoint(s), p, 1e-3f);
    Ray ray = cam->ScreenPointToRay(s);
    EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
    // Rays start on the near plane and not at the camera's position.
    EXPECT_NEAR(cam->WorldToViewportPoint(ray.origin).z, cam->nearClipPlane(), 1e-4f);
    // The direction has unit length, so this product is the distance along the ray to the point
    // nearest p. Landing on p there proves that the ray passes through it.
    float along = Vector3::Dot(p - ray.origin, ray.direction);
    EXPECT_GT(along, 0.0f);
    ExpectNear(ray.GetPoint(along), p, 1e-3f);
  }
}

TEST_F(CameraTest, OrthographicProjection) {
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(5.0f);
  cam->SetAspect(2.0f);
  // Size 5 is half the view height, and aspect 2 makes half the width 10. That gives 0.5 + 2 / 20
  // = 0.6 across and 0.5 + 1 / 10 = 0.6 up; the depth does not affect either.
  ExpectNear(cam->WorldToViewportPoint({2, 1, 3}), {0.6f, 0.6f, 3.0f});
  ExpectNear(cam->ViewportToWorldPoint({0.6f, 0.6f, 3.0f}), {2, 1, 3});
  Ray ray = cam->ViewportPointToRay({0.25f, 0.5f, 0});
  ExpectNear(ray.direction, Vector3::forward());
  // A quarter across is (0.25 - 0.5) * 20 = -5. Orthographic rays are parallel, so the origin
  // shifts and the direction stays forward.
  ExpectNear(ray.origin, {-5.0f, 0.0f, 0.3f});
  // Drops the fixed ratio of 2, so the aspect follows the new screen size again.
  cam->ResetAspect();
  rendering.SetScreenSize(1920, 1080);
  EXPECT_NEAR(cam->aspect(), 1920.0f / 1080.0f, 1e-6f);
  EXPECT_EQ(cam->pixelWidth(), 1920);
  LogCapture capture;
  rendering.SetScreenSize(0, 10);
  EXPECT_EQ(cam->pixelWidth(), 1920);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Screen size must be positive"));
}

TEST_F(CameraTest, MainIsTheFirstActiveCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);  // untagged
  GameObject* game = GameObject::Create("GameCamera");
  game->SetTag("MainCamera");
  auto* gameCam = game->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), gameCam);
  eye->SetTag("MainCamera");
  // The order of waking decides, not the order of tagging: the fixture's camera woke before this
  // one, though it got its tag later.
  EXPECT_EQ(Camera::main(), cam);  // woke first
  eye->SetActive(false);
  EXPECT_EQ(Camera::main(), gameCam);
  gameCam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_TRUE(Camera::allCameras().empty());
  gameCam->SetEnabled(true);
  EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{gameCam});
}

// ---- registry --------------------------------------------------------------------------------

TEST_F(RenderingTest, RegistryListsWhatWokeAndDropsTheDestroyed) {
  GameObject* a = CreatePrimitive(PrimitiveType::Sphere);
  auto* line = GameObject::Create("Line")->AddComponent<LineRenderer>();
  GameObject* hidden = GameObject::Create("Hidden");
  // A component added to an inactive object does not wake, so it is missing from the first list
  // and joins at the end once activated.
  hidden->SetActive(false);
  auto* late = hidden->AddComponent<MeshRenderer>();
  auto* lamp = GameObject::Create("Lamp")->AddComponent<Light>();
  lamp->SetType(LightType::Directional);
  auto* fx = GameObject::Create("Fx")->AddComponent<ParticleSystem>();

  auto renderers = rendering.Renderers();
  EXPECT_EQ(renderers, (std::vector<Renderer*>{a->GetComponent<MeshRenderer>(), line}));
  hidden->SetActive(true);
  EXPECT_EQ(rendering.Renderers().back(), late);
  EXPECT_EQ(rendering.Lights(), std::vector<Light*>{lamp});
  EXPECT_EQ(rendering.ParticleSystems(), std::vector<ParticleSystem*>{fx});

  Destroy(a);
  // Destroy only marks the object. Its handle still resolves until the frame ends, after which the
  // list leaves it out and keeps the others in wake order.
  EXPECT_EQ(rendering.Renderers().size(), 3u);  // still there until the end of the frame
  Frames(1);
  EXPECT_EQ(rendering.Renderers(), (std::vector<Renderer*>{line, late}));
}

}  // namespace
