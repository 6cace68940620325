/*
 * Builds the match HUD as children of the game canvas: each block creates an object, adds its view
 * and hands the view the labels, sliders and images it draws on. It has to run after the canvas
 * part, without which it builds nothing, and after the sides part, without which the health bars
 * are left out and the name labels get no target. The force and swipe views are also published
 * through build.refs. Last, the new children are moved below the popup manager in the sibling
 * order.
 */
#include "meta/hud/hud_scene_part.h"

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_builder.h"
#include "framework/popups/popup_manager.h"
#include "game/scene/game_scene_parts.h"
#include "game/sides/health.h"
#include "meta/hud/match_hud.h"
#include "meta/hud/shot_texts.h"
#include "meta/screens/hud_views.h"

namespace Core::UI::View {

namespace B = Engine::UI::Build;

namespace {

const Engine::Color kHudText{1.0f, 1.0f, 1.0f, 1.0f};

// The label fills its parent, so the parent's rectangle alone decides its size and place.
Engine::UI::Text* StretchedLabel(Engine::GameObject* parent, const char* name, float fontSize) {
  return B::Label(B::Child(name, parent, B::Preset::Stretch),
                  {fontSize, Engine::UI::TextAnchor::MiddleCenter, kHudText});
}

}  // namespace

void BuildMatchHudScenePart(GameSceneBuild& build) {
  if (!build.canvas) {
    Engine::Debug::LogError("Game scene: the HUD needs the canvas part");
    return;
  }
  Engine::GameObject* canvas = build.canvas;
  // Children from this index on are the HUD's own. The reordering at the end relies on it to leave
  // earlier children where they are, so it has to be read before the first Child call.
  const size_t before = canvas->children().size();

  // In the lower-left corner, clear of the player's own figure at the foot of the screen.
  auto* balls = B::Child("RemainingBallAmount", canvas, B::Preset::Bottom, {-370, 40}, {280, 120});
  balls->AddComponent<RemainingBallAmountView>()->_ballAmountText = StretchedLabel(balls, "Count", 72);

  auto* force = B::Child("ThrowForceAmount", canvas, B::Preset::Left, {40, 0}, {80, 700});
  // The variable slider is the view; the Slider component it drives sits on the same object.
  auto* slider = force->AddComponent<ThrowForceAmountView>();
  slider->_amountSlider = force->AddComponent<Engine::UI::Slider>();
  slider->_fillImage = B::Child("Fill", force, B::Preset::Stretch)->AddComponent<Engine::UI::Image>();
  slider->_percentageText = B::Label(B::Child("Percentage", force, B::Preset::Top, {0, 70}, {200, 60}),
                                     {40, Engine::UI::TextAnchor::MiddleCenter, kHudText});
  build.refs.throwForceAmountView = slider;

  auto* swipe = B::Child("SwipeVisualizer", canvas, B::Preset::Stretch);
  auto* trail = swipe->AddComponent<SwipeVisualizerView>();
  trail->_lineRenderer = swipe->AddComponent<Engine::UI::UILineRenderer>();
  // The trail needs two points, its start and its end. Equal ones give it no length until a drag
  // moves them.
  trail->_lineRenderer->SetPoints({{0, 0}, {0, 0}});
  build.refs.swipeVisualizerView = trail;

  // Both labels float above their figures.
  auto* player = B::Child("PlayerUi", canvas, {0, 0}, {420, 80});
  auto* playerLabel = player->AddComponent<PlayerUiView>();
  playerLabel->SetNicknameText(StretchedLabel(player, "Nickname", 40));
  auto* enemy = B::Child("EnemyUi", canvas, {0, 0}, {420, 80});
  auto* enemyLabel = enemy->AddComponent<EnemyUiView>();
  enemyLabel->SetParts(StretchedLabel(enemy, "Nickname", 40),
                       B::Child("Flag", enemy, B::Preset::Left, {-70, 0}, {60, 40})->AddComponent<Engine::UI::Image>());
  // Each side's health drives its bar.
  auto healthBar = [&](Engine::GameObject* side, const char* name, B::Preset preset, float y) {
    // A missing side and a side without DefaultHealth end alike: an error is logged and only that
    // bar is skipped.
    auto* health = side ? side->GetComponent<DefaultHealth>() : nullptr;
    if (!health) {
      Engine::Debug::LogError(std::string("Game scene: ") + name + " needs the sides part");
      return;
    }
    auto* barObject = B::Child(name, canvas, preset, {0, y}, {600, 36});
    // The slider sits on a child of the view's object, so the view can hide it without
    // deactivating itself.
    auto* bar = B::Child("Slider", barObject, B::Preset::Stretch)->AddComponent<Engine::UI::Slider>();
    barObject->AddComponent<HealthBarView>()->SetDamageable(health, bar);
  };
  healthBar(build.playerSide, "PlayerHealthBar", B::Preset::Bottom, 200);
  healthBar(build.enemySide, "EnemyHealthBar", B::Preset::Top, -200);
  constexpr Engine::Vector3 labelOffset{0, 2.5f, 0};
  // Each label follows its side from 2.5 units above. A missing side needs no error here, since
  // healthBar has already logged one.
  if (build.playerSide) playerLabel->SetTarget(build.playerSide->transform(), labelOffset);
  if (build.enemySide) enemyLabel->SetTarget(build.enemySide->transform(), labelOffset);

  auto* perfect = B::Child("PerfectText", canvas, {0, 300}, {800, 150});
  perfect->AddComponent<PerfectTextView>()->SetText(StretchedLabel(perfect, "Text", 96));
  auto* bounce = B::Child("BounceShotText", canvas, {0, 150}, {800, 120});
  auto* bounceLabel = bounce->AddComponent<BounceShotTextView>();
  bounceLabel->_bounceShotText = StretchedLabel(bounce, "Text", 72);
  // This wording is fixed and set once, while the perfect text above starts without one because
  // its view picks a word for each shot.
  bounceLabel->_bounceShotText->SetText("Bounce Shot!");
  // In the upper-left corner, below the house bar: the middle above the table is the opponent's
  // name label's.
  auto* bounceCount = B::Child("BounceShotAmount", canvas, B::Preset::Top, {-380, -300}, {240, 100});
  bounceCount->AddComponent<BounceShotAmountText>()->SetText(StretchedLabel(bounceCount, "Text", 56));
  auto* combo = B::Child("ComboText", canvas, {0, 450}, {800, 200});
  auto* comboLabel = combo->AddComponent<ComboTextView>();
  // The two labels split the 200-high box evenly: the description takes the top 100 and the count
  // the bottom 100.
  comboLabel->_comboDescText = B::Label(B::Child("Description", combo, B::Preset::TopBand, {0, 0}, {0, 100}),
                                        {64, Engine::UI::TextAnchor::MiddleCenter, kHudText});
  comboLabel->_comboDescText->SetText("Combo");
  comboLabel->_comboCountText = B::Label(B::Child("Count", combo, B::Preset::BottomBand, {0, 0}, {0, 100}),
                                         {64, Engine::UI::TextAnchor::MiddleCenter, kHudText});

  // Under the screens: a menu opened over the match covers the HUD instead of showing it through.
  if (auto* popups = build.refs.gamePopupManager.Get(); popups && popups->gameObject()->parent() == canvas) {
    // The transforms are collected first, because SetSiblingIndex reorders the very list that
    // would be walked. Sibling indices compare only children of one parent, hence the check that
    // the popups sit on this canvas.
    std::vector<Engine::Transform*> hud;
    for (size_t i = before; i < canvas->children().size(); ++i) hud.push_back(canvas->children()[i]->transform());
    // The popups' index is read afresh each time. With popups at 2, the first HUD object takes 2
    // and pushes them to 3, the second takes 3, and so the HUD keeps its own order beneath them.
    for (Engine::Transform* t : hud) t->SetSiblingIndex(popups->transform()->GetSiblingIndex());
  }
}

}  // namespace Core::UI::View
