#pragma once
// Where notices show and how their item looks, from the data asset "UI/Notices":
// {"Alignment": "UpperCenter", "AnchoredPosition": [x, y], "Size": [w, h], "FontSize": n,
//  "Colors": {"Warning": [r, g, b, a], "Error": ..., "Success": ...}}.

#include <map>
#include <string>

#include "engine/core/math.h"
#include "engine/core/templates.h"
#include "engine/ui/layout.h"
#include "framework/notices/notice_type.h"

namespace Vennik::Notices {

struct NoticeSettings {
  Engine::UI::TextAnchor Alignment = Engine::UI::TextAnchor::MiddleCenter;
  Engine::Vector2 AnchoredPosition{};
  Engine::Vector2 Size{800, 100};
  float FontSize = 56;
  std::map<NoticeType, Engine::Color> Colors;

  // Throws Engine::DataError naming the file and the member for a missing or malformed value.
  static NoticeSettings Load(const std::string& path = "UI/Notices");
  // Builds a DefaultNoticeItem with a centred text in these colours.
  Engine::TemplateFactory ItemFactory() const;
};

}  // namespace Vennik::Notices
