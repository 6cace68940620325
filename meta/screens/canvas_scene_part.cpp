/*
 * Builds the canvas object tree of the game scene and records its main parts in the build's refs
 * for later steps. The popup manager is created first and then filled from the screen catalogue;
 * the notice manager is configured while its object is inactive. Sibling order matters, since
 * later children of a canvas draw over earlier ones.
 */
#include "meta/screens/canvas_scene_part.h"

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "framework/notices/notice_manager.h"
#include "framework/notices/notice_settings.h"
#include "framework/popups/popup_manager.h"
#include "framework/popups/screen_templates.h"
#include "game/scene/game_scene_parts.h"

namespace Core::UI::Screen {

void BuildCanvasScenePart(GameSceneBuild& build) {
  auto* canvasObject = Engine::GameObject::Create("GameCanvas");
  canvasObject->SetLayer(build.runtime.Tags().NameToLayer("UI"));
  build.canvas = canvasObject;
  build.refs.gameCanvas = canvasObject->AddComponent<Engine::UI::Canvas>();
  auto* common = Engine::GameObject::Create("CommonUi", canvasObject->transform());
  build.refs.commonUiContainer = Engine::Handle<Engine::Transform>(common->transform());
  auto* popupObject = Engine::GameObject::Create("GamePopupManager", canvasObject->transform());
  auto* popups = popupObject->AddComponent<Vennik::PopupSystem::Scripts::PopupManager>();
  build.refs.gamePopupManager = popups;
  // Every screen the game has, from the one catalogue the screens add themselves to.
  build.runtime.Service<Vennik::PopupSystem::Scripts::ScreenTemplates>().RegisterWith(build.runtime.Templates(),
                                                                                       *popups);
  // Notices show above the screens.
  auto* noticeObject = Engine::UI::CreateUIObject("GameNoticeManager", canvasObject->transform());
  auto* noticeRect = Engine::UI::RectTransform::Of(noticeObject);
  // Anchors at opposite corners with a zero size delta stretch the notice area over its whole
  // parent, whatever the canvas size.
  noticeRect->SetAnchors({0, 0}, {1, 1});
  noticeRect->SetSizeDelta({0, 0});
  // Switched off until the fields below are filled, so the manager does not start without its item
  // template or container.
  noticeObject->SetActive(false);
  auto* notices = noticeObject->AddComponent<Vennik::Notices::NoticeManager>();
  const auto noticeSettings = Vennik::Notices::NoticeSettings::Load();
  notices->_noticeItemTemplate = noticeSettings.ItemFactory();
  notices->_alignment = noticeSettings.Alignment;
  notices->_anchoredPosition = noticeSettings.AnchoredPosition;
  notices->_container = noticeObject->transform();
  noticeObject->SetActive(true);
  build.refs.gameNoticeManager = notices;
  // Created after the other children so that its contents come on top of the screens and notices.
  auto* last = Engine::GameObject::Create("LastInHierarchyUi", canvasObject->transform());
  build.refs.lastInHierarchyUiContainer = Engine::Handle<Engine::Transform>(last->transform());
}

}  // namespace Core::UI::Screen
