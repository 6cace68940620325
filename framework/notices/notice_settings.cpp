/*
 * Turns the notice data asset into checked settings, and the settings into a factory for notice
 * items. Load reads the members one after another and stops at the first bad one, so a returned
 * object has passed its checks. ItemFactory then packs a copy of those values into a callable that
 * builds the item and its text label under a given parent.
 */
#include "framework/notices/notice_settings.h"

#include <array>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/resources/resources.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "framework/notices/default_notice_item.h"

namespace Vennik::Notices {

using Engine::UI::TextAnchor;

namespace {

const std::map<std::string, TextAnchor>& Alignments() {
  static const std::map<std::string, TextAnchor> names = {
      {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  return names;
}

template <size_t N>
std::array<float, N> Numbers(const Engine::DataNode& node) {
  // The length is checked before any element is read: [0] fails for N = 2. Fail has to throw,
  // because the loop would otherwise index past the end.
  if (!node.json().is_array() || node.size() != N) node.Fail("must be an array of " + std::to_string(N) + " numbers");
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) {
    out[i] = node[i].As<float>();
    if (!std::isfinite(out[i])) node[i].Fail("must be a finite number");
  }
  return out;
}

}  // namespace

NoticeSettings NoticeSettings::Load(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  Engine::DataNode root = asset.Root();
  NoticeSettings settings;
  auto alignment = Alignments().find(root.Get<std::string>("Alignment"));
  // Fail must not return here, since the next line dereferences the iterator.
  if (alignment == Alignments().end()) root["Alignment"].Fail("must name one of the nine alignments");
  settings.Alignment = alignment->second;
  auto position = Numbers<2>(root["AnchoredPosition"]);
  settings.AnchoredPosition = {position[0], position[1]};
  auto size = Numbers<2>(root["Size"]);
  if (size[0] <= 0 || size[1] <= 0) root["Size"].Fail("must be greater than 0");
  settings.Size = {size[0], size[1]};
  settings.FontSize = root.Get<float>("FontSize");
  if (!std::isfinite(settings.FontSize) || settings.FontSize <= 0) root["FontSize"].Fail("must be greater than 0");
  Engine::DataNode colors = root["Colors"];
  for (auto [name, type] : {std::pair{"Warning", NoticeType::Warning}, std::pair{"Error", NoticeType::Error},
                            std::pair{"Success", NoticeType::Success}}) {
    // A colour may be left out, and its type then has no entry; DefaultNoticeItem::Setup logs an
    // error for it.
    if (!colors.Has(name)) continue;
    auto c = Numbers<4>(colors[name]);
    for (float v : c)
      if (v < 0 || v > 1) colors[name].Fail("must hold values from 0 to 1");
    settings.Colors[type] = Engine::Color(c[0], c[1], c[2], c[3]);
  }
  return settings;
}

Engine::TemplateFactory NoticeSettings::ItemFactory() const {
  // The factory may outlive the settings object, so the lambda holds its own copy, not this.
  NoticeSettings copy = *this;
  return [copy](Engine::Transform* parent) {
    Engine::GameObject* go = Engine::UI::CreateUIObject("NoticeItem", parent);
    Engine::UI::RectTransform::Of(go)->SetSizeDelta(copy.Size);
    auto* item = go->AddComponent<DefaultNoticeItem>();
    Engine::GameObject* label = Engine::UI::CreateUIObject("Message", go->transform());
    auto* labelRect = Engine::UI::RectTransform::Of(label);
    // Anchors on the parent's corners with no extra size make the label fill the item, 800 by 100
    // by default.
    labelRect->SetAnchors({0, 0}, {1, 1});
    labelRect->SetSizeDelta({0, 0});
    auto* text = label->AddComponent<Engine::UI::Text>();
    text->SetFontSize(copy.FontSize);
    text->SetAlignment(TextAnchor::MiddleCenter);
    item->SetMessageText(text);
    item->noticeTypeColors() = copy.Colors;
    return go;
  };
}

}  // namespace Vennik::Notices
