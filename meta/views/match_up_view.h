#pragma once
// One pairing card of the tournament bracket: two names on coloured backgrounds, a question mark
// while the pairing is hidden, and a cross over the loser once it has been played.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/data/competitor_data.h"

namespace Core::UI::View {

class MatchUpView : public Engine::Component {
 public:
  struct Parts {
    Engine::UI::Text* firstCompetitorNickname = nullptr;
    Engine::UI::Text* secondCompetitorNickname = nullptr;
    Engine::UI::Image* firstCompetitorBg = nullptr;
    Engine::UI::Image* secondCompetitorBg = nullptr;
    Engine::UI::Image* firstCompetitorCross = nullptr;
    Engine::UI::Image* secondCompetitorCross = nullptr;
    Engine::GameObject* questionObject = nullptr;
  };
  void SetParts(const Parts& parts);

  Engine::Color _firstCompetitorEnableColor{0.2f, 0.5f, 0.9f, 1};
  Engine::Color _secondCompetitorEnableColor{0.9f, 0.3f, 0.2f, 1};
  Engine::Color _firstCompetitorDisableColor{0.4f, 0.4f, 0.4f, 1};
  Engine::Color _secondCompetitorDisableColor{0.4f, 0.4f, 0.4f, 1};

  void Setup(const Data::MatchUpData& matchUp);
  void Enable(bool status);
  void SetWinner(bool isFirstWon, float animDuration);
  void ChangeCompetitorColor(int index, Engine::Color color);

  const Parts& CardParts() const { return _parts; }

 private:
  Parts _parts;
};

// A marker of the bracket's background; no behaviour.
class MatchUpBackgroundView : public Engine::Component {};

// A card with its parts under `parent`.
MatchUpView* BuildMatchUpView(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position);

}  // namespace Core::UI::View
