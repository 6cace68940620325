/*
 * Drives a pairing card through its states: Setup fills in the names, Enable switches between the
 * question mark and the revealed pair, and SetWinner greys both sides and grows a cross over the
 * loser. BuildMatchUpView creates the objects and hands them over through SetParts, which has to
 * come first because the other methods skip parts that are null. Enable also clears both crosses,
 * so it belongs before SetWinner.
 */
#include "meta/views/match_up_view.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_builder.h"

namespace Core::UI::View {

namespace {

void ColorTo(Engine::UI::Image* image, Engine::Color end, float duration) {
  if (!image) return;
  if (duration <= 0) {
    image->SetColor(end);
    return;
  }
  // The tween can outlast the image, so the callbacks hold a handle and check it at each use
  // instead of keeping the raw pointer.
  Engine::Handle<Engine::UI::Image> h(image);
  Engine::Tweens::ColorTo(
      image, [h] { return h ? h->color() : Engine::Color{}; },
      [h](Engine::Color c) {
        if (auto* i = h.Get()) i->SetColor(c);
      },
      end, duration);
}

void Grow(Engine::UI::Image* cross, float duration) {
  if (!cross) return;
  cross->gameObject()->SetActive(true);
  Engine::Transform* t = cross->transform();
  Engine::Vector3 full = t->localScale();
  // A cross already squeezed to zero width would otherwise be tweened from 0 to 0 and stay
  // invisible.
  if (full.x == 0) full.x = 1;
  if (duration <= 0) {
    t->SetLocalScale(full);
    return;
  }
  // The width collapses before the tween starts, so the cross opens from nothing to full.x; height
  // and depth stay as they were.
  t->SetLocalScale({0, full.y, full.z});
  Engine::Handle<Engine::Transform> h(t);
  Engine::Tweens::To<float>(
      t, [h] { return h ? h->localScale().x : 0.0f; },
      [h](float x) {
        if (auto* tr = h.Get()) {
          // Rereads the scale at each step so that only x is overwritten.
          Engine::Vector3 s = tr->localScale();
          tr->SetLocalScale({x, s.y, s.z});
        }
      },
      full.x, duration);
}

void Show(Engine::Component* c, bool shown) {
  if (c) c->gameObject()->SetActive(shown);
}

}  // namespace

void MatchUpView::SetParts(const Parts& parts) { _parts = parts; }

void MatchUpView::Setup(const Data::MatchUpData& matchUp) {
  // A missing competitor gives an empty name, which also clears text left from an earlier Setup.
  if (_parts.firstCompetitorNickname)
    _parts.firstCompetitorNickname->SetText(matchUp.FirstCompetitor ? matchUp.FirstCompetitor->Nickname : "");
  if (_parts.secondCompetitorNickname)
    _parts.secondCompetitorNickname->SetText(matchUp.SecondCompetitor ? matchUp.SecondCompetitor->Nickname : "");
}

void MatchUpView::Enable(bool status) {
  Show(_parts.firstCompetitorNickname, status);
  Show(_parts.secondCompetitorNickname, status);
  if (_parts.questionObject) _parts.questionObject->SetActive(!status);
  // Zero duration makes ColorTo set the colour immediately, without a tween.
  ColorTo(_parts.firstCompetitorBg, status ? _firstCompetitorEnableColor : _firstCompetitorDisableColor, 0);
  ColorTo(_parts.secondCompetitorBg, status ? _secondCompetitorEnableColor : _secondCompetitorDisableColor, 0);
  Show(_parts.firstCompetitorCross, false);
  Show(_parts.secondCompetitorCross, false);
}

void MatchUpView::SetWinner(bool isFirstWon, float animDuration) {
  // Both backgrounds take their disabled colour, the winner's too; the cross alone tells who lost.
  ColorTo(_parts.firstCompetitorBg, _firstCompetitorDisableColor, animDuration);
  ColorTo(_parts.secondCompetitorBg, _secondCompetitorDisableColor, animDuration);
  // The cross marks the loser: when the first competitor won, the second one's cross is shown.
  Engine::UI::Image* shown = isFirstWon ? _parts.secondCompetitorCross : _parts.firstCompetitorCross;
  Engine::UI::Image* hidden = isFirstWon ? _parts.firstCompetitorCross : _parts.secondCompetitorCross;
  Show(hidden, false);
  Grow(shown, animDuration);
}

// Index 0 is the first competitor and 1 the second; other values are ignored. Only the nickname is
// tinted, not the background.
void MatchUpView::ChangeCompetitorColor(int index, Engine::Color color) {
  Engine::UI::Text* text = index == 0   ? _parts.firstCompetitorNickname
                           : index == 1 ? _parts.secondCompetitorNickname
                                        : nullptr;
  if (text) text->SetColor(color);
}

MatchUpView* BuildMatchUpView(Engine::GameObject* parent, const std::string& name, Engine::Vector2 position) {
  namespace B = Engine::UI::Build;
  Engine::GameObject* card = B::Child(name, parent, position, {300, 160});
  auto* view = card->AddComponent<MatchUpView>();
  MatchUpView::Parts p;
  for (int k = 0; k < 2; ++k) {
    // The rows sit at 40 above and below the centre. At 70 high they span 5 to 75 and -75 to -5,
    // leaving a gap of 10 inside the 160-high card.
    float y = k == 0 ? 40.0f : -40.0f;
    Engine::GameObject* bg = B::Child(k == 0 ? "FirstCompetitorBg" : "SecondCompetitorBg", card, {0, y}, {300, 70});
    (k == 0 ? p.firstCompetitorBg : p.secondCompetitorBg) = bg->AddComponent<Engine::UI::Image>();
    Engine::GameObject* label =
        B::Child(k == 0 ? "FirstCompetitorNickname" : "SecondCompetitorNickname", card, {0, y}, {280, 60});
    (k == 0 ? p.firstCompetitorNickname : p.secondCompetitorNickname) = B::Label(label, {32});
    Engine::GameObject* cross =
        B::Child(k == 0 ? "FirstCompetitorCross" : "SecondCompetitorCross", card, {0, y}, {280, 60});
    (k == 0 ? p.firstCompetitorCross : p.secondCompetitorCross) = cross->AddComponent<Engine::UI::Image>();
    // Crosses start hidden; Grow activates the loser's when the result is shown.
    cross->SetActive(false);
  }
  p.questionObject = B::Child("Question", card, {0, 0}, {100, 100});
  B::Label(p.questionObject, {64}, "?");
  view->SetParts(p);
  return view;
}

}  // namespace Core::UI::View
