/*
 * Fills and builds the items that screens show in lists: formation, store and flag buttons,
 * leaderboard rows and coins. RegisterPooledViewTemplates ties each path to a builder that creates
 * the objects and wires them into the view; the Setup and Set methods then fill in the data.
 * Clicks leave through the OnClicked events, and a button set up as already chosen raises the same
 * event itself, so listeners should be attached before Setup. Part pointers and handles are
 * checked before use, so a view with missing parts still keeps its data.
 */
#include "meta/views/screen_pool_items.h"

#include "engine/core/component_template.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_builder.h"

namespace Core::UI::View {

using Engine::RegisterComponentTemplate;

// ---- list buttons ------------------------------------------------------------------------------

void SelectableButtonView::SetText(const std::string& text) {
  if (_parts.priceText) _parts.priceText->SetText(text);
}

// The frame appears for any selected button, but the text changes only on an owned one; an item
// not yet owned keeps showing its price while selected.
void SelectableButtonView::Select() {
  _isSelected = true;
  if (_parts.selectedFrame) _parts.selectedFrame->SetActive(true);
  if (_isOwned) SetText(SelectedText);
}

void SelectableButtonView::Unselect() {
  _isSelected = false;
  if (_parts.selectedFrame) _parts.selectedFrame->SetActive(false);
  if (_isOwned) SetText(UseText);
}

// Unlike Select, this writes the selected text regardless of ownership and leaves _isSelected
// untouched.
void SelectableButtonView::Choose() {
  SetText(SelectedText);
  if (_parts.selectedFrame) _parts.selectedFrame->SetActive(true);
}

// An owned item shows the use text and its price is ignored; otherwise a price of 250 appears as
// "250".
void SelectableButtonView::ShowPrice(int price) { SetText(_isOwned ? UseText : std::to_string(price)); }

void SelectableButtonView::SetIcon(const Core::Data::Sprite& icon) {
  if (_parts.iconImage) _parts.iconImage->SetSprite(icon.Path);
}

void FormationButtonView::Setup(std::shared_ptr<Core::Data::FormationData> formation, bool isOwned, bool isChosen) {
  _formation = std::move(formation);
  // The flags go in before the click or the price below, since ShowPrice and Select depend on
  // _isOwned.
  SetFlags(isOwned, isChosen);
  if (_formation) SetIcon(_formation->Icon);
  // A chosen formation is announced as if it had been clicked, leaving the listener to update the
  // button; no price is written on this path. A null formation shows a price of 0 when not owned.
  if (isChosen)
    OnButtonClicked();
  else
    ShowPrice(_formation ? _formation->Price : 0);
}

void FormationButtonView::OnButtonClicked() {
  // The formation check is needed because the event carries its LevelId.
  if (OnClicked && _formation) OnClicked.Invoke(_formation->LevelId, this);
}

// Moves the colour a tenth of the way to opaque black: {1, 0.5, 0, 0.5} becomes {0.9, 0.45, 0,
// 0.55}. An opaque colour stays opaque.
Engine::Color StoreButtonView::ShadowOf(Engine::Color c) {
  return Engine::Color{c.r * 0.9f, c.g * 0.9f, c.b * 0.9f, c.a + (1.0f - c.a) * 0.1f};
}

void StoreButtonView::Setup(int id, bool isOwned, bool isChosen, Engine::Color backgroundColor,
                            const Core::Data::ISellable& sellable) {
  _id = id;
  SetFlags(isOwned, isChosen);
  SetIcon(sellable.GetIcon());
  if (auto* bg = ButtonParts().background) bg->SetColor(backgroundColor);
  if (auto* shadow = ButtonParts().shadow) shadow->SetColor(ShadowOf(backgroundColor));
  // Same rule as for formations: a chosen item goes through the click event instead of showing its
  // price.
  if (isChosen)
    OnButtonClicked();
  else
    ShowPrice(sellable.GetPrice());
}

void StoreButtonView::OnButtonClicked() {
  if (OnClicked) OnClicked.Invoke(_id, this);
}

void FlagButtonItemView::Setup(const Core::Data::Sprite& flagSprite) {
  // Kept even when there is no image, because the click sends this sprite to the listeners.
  _sprite = flagSprite;
  if (auto* image = _flagImage.Get()) image->SetSprite(flagSprite.Path);
}

void FlagButtonItemView::OnPointerClick(Engine::UI::PointerEventData&) {
  if (OnClicked) OnClicked.Invoke(_sprite);
}

// ---- templates ---------------------------------------------------------------------------------

namespace {

// Shared by the formation and store templates. T must derive from SelectableButtonView, for
// SetParts, and have an OnButtonClicked that can be called from here.
template <class T>
Engine::GameObject* BuildListButton(Engine::Transform* parent, const char* name) {
  namespace B = Engine::UI::Build;
  auto parts = B::MakeButton(name, parent ? parent->gameObject() : nullptr, {0, 0}, {260, 300}, {1, 1, 1, 1});
  Engine::GameObject* root = parts.button->gameObject();
  T* view = root->AddComponent<T>();
  SelectableButtonView::Parts p;
  p.button = parts.button;
  p.background = parts.image;
  p.shadow = B::Child("Shadow", root, {0, -8}, {260, 300})->AddComponent<Engine::UI::Image>();
  // Puts the shadow first among the root's children, ahead of anything MakeButton has already
  // added there.
  p.shadow->transform()->SetSiblingIndex(0);
  p.iconImage = B::Child("Icon", root, {0, 30}, {200, 200})->AddComponent<Engine::UI::Image>();
  p.coinImage = B::Child("Coin", root, {-80, -110}, {50, 50})->AddComponent<Engine::UI::Image>();
  p.priceText = B::Label(B::Child("PriceText", root, {20, -110}, {200, 60}), {36});
  // An outline around the chosen item, leaving its icon and price in sight.
  p.selectedFrame = B::Child("SelectedFrame", root, {0, 0}, {270, 310});
  // Four strips, 8 thick, lie just inside the 270 by 310 frame: 151 + 4 = 155 is half its height
  // and 131 + 4 = 135 half its width.
  const struct {
    Engine::Vector2 at, size;
  } edges[] = {{{0, 151}, {270, 8}}, {{0, -151}, {270, 8}}, {{-131, 0}, {8, 310}}, {{131, 0}, {8, 310}}};
  for (const auto& e : edges) {
    auto* edge = B::Child("Edge", p.selectedFrame, e.at, e.size)->template AddComponent<Engine::UI::Image>();
    edge->SetColor({0.95f, 0.75f, 0.2f, 1.0f});
    // The strips lie over the button, so they must not take the pointer events meant for it.
    edge->SetRaycastTarget(false);
  }
  p.selectedFrame->SetActive(false);
  // The label made by MakeButton is hidden because PriceText carries this button's text.
  if (parts.label) parts.label->gameObject()->SetActive(false);
  view->SetParts(p);
  // The listener holds a handle, so a click after the view is gone does nothing.
  Engine::Handle<T> h(view);
  parts.button->onClick.AddListener([h] {
    if (T* v = h.Get()) v->OnButtonClicked();
  });
  return root;
}

}  // namespace

void RegisterPooledViewTemplates(Engine::TemplateRegistry& templates) {
  // The builder lambdas capture nothing, so they can be kept after this function returns.
  templates.Register(FormationButtonView::TemplatePath, [](Engine::Transform* parent) {
    return BuildListButton<FormationButtonView>(parent, "FormationButtonView");
  });
  templates.Register(LeaderboardItemView::TemplatePath, [](Engine::Transform* parent) {
    namespace B = Engine::UI::Build;
    auto* root = Engine::UI::CreateUIObject("LeaderboardItemView", parent);
    Engine::UI::RectTransform::Of(root)->SetSizeDelta({900, 120});
    auto* row = root->AddComponent<LeaderboardItemView>();
    row->_background = root->AddComponent<Engine::UI::Image>();
    row->_background->SetColor({0.86f, 0.89f, 0.95f, 1.0f});
    // One line: rank, picture, nickname, trophies, each in its own part of the row.
    auto text = [root](const char* name, Engine::Vector2 at, Engine::Vector2 size, Engine::UI::TextAnchor alignment) {
      B::TextStyle style;
      style.fontSize = 44;
      style.alignment = alignment;
      return B::Label(B::Child(name, root, at, size), style);
    };
    // The row is 900 wide, from -450 to 450. Rank covers -440 to -330, the picture -315 to -225,
    // the nickname -210 to 250 and trophies 260 to 440, so widening one column means moving its
    // neighbours.
    row->_rankText = text("Rank", {-385, 0}, {110, 100}, Engine::UI::TextAnchor::MiddleCenter);
    row->_nicknameText = text("Nickname", {20, 0}, {460, 100}, Engine::UI::TextAnchor::MiddleLeft);
    row->_trophyCountText = text("TrophyCount", {350, 0}, {180, 100}, Engine::UI::TextAnchor::MiddleRight);
    auto* picture = B::Child("Picture", root, {-270, 0}, {90, 90})->AddComponent<Engine::UI::Image>();
    picture->SetColor({0.55f, 0.62f, 0.78f, 1.0f});
    row->_profilePictureImage = picture;
    // The player's own row: a marker along its left edge.
    auto* frame = B::Child("Frame", root, {-444, 0}, {12, 120});
    frame->AddComponent<Engine::UI::Image>()->SetColor({0.95f, 0.75f, 0.2f, 1.0f});
    // Hidden by default; SetAsPlayer turns it on for the player's row.
    frame->SetActive(false);
    row->_frame = frame;
    return root;
  });
  RegisterComponentTemplate<CoinItemView>(templates, CoinItemView::TemplatePath, "CoinItemView");
  templates.Register(StoreButtonView::TemplatePath, [](Engine::Transform* parent) {
    return BuildListButton<StoreButtonView>(parent, "StoreButtonView");
  });
  templates.Register(FlagButtonItemView::TemplatePath, [](Engine::Transform* parent) {
    namespace B = Engine::UI::Build;
    Engine::GameObject* root =
        B::Child("FlagButtonItemView", parent ? parent->gameObject() : nullptr, {0, 0}, {200, 140});
    auto* image = root->AddComponent<Engine::UI::Image>();
    // The image sits on the same object as the view, which handles the pointer click itself, so no
    // button listener is wired.
    root->AddComponent<FlagButtonItemView>()->SetFlagImage(image);
    return root;
  });
}

Engine::UI::RectTransform* LeaderboardItemView::RectTransform() {
  // Looked up on first use and then cached; while the handle is empty, each call searches again.
  if (!_rectTransform)
    _rectTransform = Engine::Handle<Engine::UI::RectTransform>(GetComponent<Engine::UI::RectTransform>());
  return _rectTransform.Get();
}

void LeaderboardItemView::SetRank(int rank) {
  // The number is stored apart from the label, so it is kept even when the label is missing.
  _rank = rank;
  if (auto* t = _rankText.Get()) t->SetText(std::to_string(rank));
}

void LeaderboardItemView::SetNickname(const std::string& nickname) {
  if (auto* t = _nicknameText.Get()) t->SetText(nickname);
}

void LeaderboardItemView::SetProfilePicture(const std::string& picture) {
  if (auto* i = _profilePictureImage.Get()) i->SetSprite(picture);
}

void LeaderboardItemView::SetAsPlayer() {
  if (auto* f = _frame.Get()) f->SetActive(true);
}

// The other setters leave the marker alone, so a row reused for another competitor needs this call
// to lose it.
void LeaderboardItemView::HideFrame() {
  if (auto* f = _frame.Get()) f->SetActive(false);
}

bool LeaderboardItemView::IsPlayerFrameShown() const {
  auto* f = _frame.Get();
  // Reads the marker's own active flag, so the answer does not depend on whether the row's parents
  // are active.
  return f && f->activeSelf();
}

void LeaderboardItemView::SetTrophyCount(int amount) {
  _trophyCount = amount;
  // A count of 12 is displayed as "x12".
  if (auto* t = _trophyCountText.Get()) t->SetText("x" + std::to_string(amount));
}

// Caches the component in the same way as the leaderboard row, and gives null if the object has
// none.
Engine::UI::RectTransform* CoinItemView::RectTransform() {
  if (!_rectTransform)
    _rectTransform = Engine::Handle<Engine::UI::RectTransform>(GetComponent<Engine::UI::RectTransform>());
  return _rectTransform.Get();
}

}  // namespace Core::UI::View
