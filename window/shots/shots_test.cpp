#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/runtime.h"
#include "engine/rendering/camera.h"
#include "engine/rendering/mesh_renderer.h"
#include "engine/rendering/rendering_system.h"
#include "engine/di/di_container.h"
#include "engine/ui/button.h"
#include "game/data/binding_ids.h"
#include "framework/popups/popup_manager.h"
#include "meta/screens/start_screen.h"
#include "boot/headless_game.h"
#include "window/gl/game_window.h"
#include "window/gl/virtual_display.h"

namespace {

TEST(Explore, Start) {
  ASSERT_EQ(Frontend::Testing::EnsureDisplay(), "");
  Core::Boot::HeadlessGame game({});
  ASSERT_TRUE(game.Boot());
  Frontend::WindowOptions options;
  options.vsync = false;
  Frontend::WindowFailure failure;
  std::string message;
  auto window = Frontend::GameWindow::Open(game.Runtime(), options, failure, message);
  ASSERT_TRUE(window) << message;
  for (int i = 0; i < 60; ++i) game.Frame();
  window->Screenshot("/tmp/start.png");
  auto* popups = game.Game()->TryResolveId<Vennik::PopupSystem::Scripts::PopupManager>(Core::Data::BindingIds::GamePopupManager);
  ASSERT_TRUE(popups);
  (void)popups;
  auto* start = popups->Get<Core::UI::Screen::StartScreen>();
  ASSERT_TRUE(start);
  auto* play = start->transform()->Find("PlayButton");
  ASSERT_TRUE(play);
  ASSERT_TRUE(play->gameObject()->GetComponent<Engine::UI::Button>()->Click());
  for (int i = 0; i < 240; ++i) game.Frame();
  window->Screenshot("/tmp/match1.png");
  for (int i = 0; i < 600; ++i) game.Frame();
  window->Screenshot("/tmp/match2.png");
  for (auto* r : game.Runtime().Service<Engine::RenderingSystem>().Renderers()) {
    if (!r->isActiveAndEnabled()) continue;
    auto p = r->transform()->position();
    auto sc = r->transform()->lossyScale();
    auto* f = r->gameObject()->GetComponent<Engine::MeshFilter>();
    auto c = r->ResolveColor(Engine::Material::MainColorId());
    std::printf("R %s%s pos %.2f %.2f %.2f scale %.2f %.2f %.2f mesh %s col %.2f %.2f %.2f %.2f layer %d\n",
                r->gameObject()->parent() ? (r->gameObject()->parent()->name() + "/").c_str() : "",
                r->gameObject()->name().c_str(), p.x, p.y, p.z, sc.x, sc.y, sc.z,
                f && f->sharedMesh() ? f->sharedMesh()->name().c_str() : "-", c.r, c.g, c.b, c.a, r->gameObject()->layer());
  }
  for (auto* c : game.Runtime().Service<Engine::RenderingSystem>().Cameras()) {
    auto p = c->transform()->position();
    auto e = c->transform()->eulerAngles();
    std::printf("C %s pos %.2f %.2f %.2f euler %.1f %.1f %.1f fov %.1f ortho %d mask %d on %d\n", c->gameObject()->name().c_str(), p.x, p.y, p.z, e.x, e.y, e.z, c->fieldOfView(), c->orthographic(), c->cullingMask(), c->isActiveAndEnabled());
  }
  for (auto* scene : game.Runtime().Scenes().LoadedScenes())
    for (auto& root : scene->roots())
      root->Walk([](Engine::GameObject& o) {
        int depth = 0;
        for (auto* p = o.parent(); p; p = p->parent()) ++depth;
        if (depth < 4) std::printf("%*s%s%s\n", depth * 2, "", o.name().c_str(), o.activeInHierarchy() ? "" : " (off)");
      });
}

}  // namespace
