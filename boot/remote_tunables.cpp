/*
 * Turns the text received for named settings into checked, typed values, and turns current
 * settings into JSON defaults. A table row pairs a key with a function that returns a pointer to
 * its settings field, and the type of that pointer decides how the text is parsed and how the
 * value is stored. Reading leaves the target settings untouched: ReadTunable returns a value or a
 * problem text, and ApplyTunable writes the value as a separate step through the same row. The
 * house list has no row; ReadHouses builds new objects from it and leaves storing them to the
 * caller.
 */
#include "boot/remote_tunables.h"

#include <climits>

#include "engine/core/bounded_json.h"
#include "boot/scene_loader.h"

namespace Core::Boot {

namespace {

// Remote text is outside input: parsed within the engine's nesting and size bounds; anything past
// them reads as not JSON (discarded).
nlohmann::json ParseOutside(const std::string& text) {
  // Turns the parser's exception into a discarded value, so callers must test is_discarded()
  // before using the result.
  try {
    return Engine::Json::Parse(text);
  } catch (const Engine::JsonError&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

constexpr size_t kShownLength = 40;

// Remote text in a log line: escaped, and cut short so a huge value cannot flood the log.
std::string Quote(const std::string& text) {
  bool cut = text.size() > kShownLength;
  // The cut counts bytes and may split a UTF-8 character. The replace handler substitutes the
  // broken bytes, where the default handler would throw while an error message is being built.
  std::string shown = nlohmann::json(cut ? text.substr(0, kShownLength) : text)
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dumped string ends with its closing quote, so inserting at size() - 1 puts the dots inside
  // the quotes.
  if (cut) shown.insert(shown.size() - 1, "...");
  return shown;
}

// Unlike Quote, this cuts after dumping, so the limit applies to the JSON text and a long string
// loses its closing quote.
std::string Shown(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.size() > kShownLength ? text.substr(0, kShownLength) + "..." : text;
}

// Accepts JSON integers that fit an int. A number written as 3.0 is a float to the JSON library
// and is refused, as are booleans and strings.
std::optional<int> JsonInt(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // Unsigned values need their own check: 18446744073709551615 read as int64_t would become -1 and
  // pass the range test below.
  if (value.is_number_unsigned()) {
    auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(u);
  }
  auto i = value.get<int64_t>();
  if (i < INT_MIN || i > INT_MAX) return std::nullopt;
  return static_cast<int>(i);
}

// A bare JSON array of 32-bit integers.
Checked<std::vector<int>> ReadIntArray(const std::string& text) {
  auto doc = ParseOutside(text);
  if (doc.is_discarded() || !doc.is_array()) return {std::nullopt, Quote(text) + " is not a JSON array of integers"};
  // An empty array is valid and gives an empty vector; one bad member rejects the whole list.
  std::vector<int> out;
  for (auto& item : doc) {
    auto v = JsonInt(item);
    if (!v) return {std::nullopt, "member " + Shown(item) + " is not a 32-bit integer"};
    out.push_back(*v);
  }
  return {std::move(out), ""};
}

// Settings that only tell a row's value type.
TunableField Shape(const RemoteTunable& tunable) {
  // These objects exist so the row's function has something to point into. Callers use the
  // pointer's type and must not rely on the values behind it.
  static Data::GameSettings game;
  static Data::RewardSettings rewards;
  static Data::AiSettings ai;
  return tunable.field(TunableTargets{&game, &rewards, &ai});
}

}  // namespace

const std::vector<RemoteTunable>& RemoteTunables() {
  using R = TunableRule;
  // Built on the first call and kept for the life of the program, so references to rows stay
  // valid. The lambdas capture nothing, which lets them convert to plain function pointers, and
  // they name TunableField as return type to match the field member's signature.
  static const std::vector<RemoteTunable> table = {
      {"is_cola_theme_enabled", [](const TunableTargets& t) -> TunableField { return &t.game->IsColaThemeEnabled; }, R::Any},
      {"is_safe_mode", [](const TunableTargets& t) -> TunableField { return &t.game->IsSafeMode; }, R::Any},
      {"new_theme_enable", [](const TunableTargets& t) -> TunableField { return &t.game->NewThemeEnabled; }, R::Any},
      {"world_change_interval", [](const TunableTargets& t) -> TunableField { return &t.game->WorldChangeInterval; },
       R::NonNegative},
      {"camera_animation_enable",
       [](const TunableTargets& t) -> TunableField { return &t.game->CameraAnimationEnabled; }, R::Any},
      {"other_gifts_start_house_index",
       [](const TunableTargets& t) -> TunableField { return &t.rewards->OtherGiftsStartHouseIndex; }, R::NonNegative},
      {"gift_coin_percentage", [](const TunableTargets& t) -> TunableField { return &t.rewards->GiftCoinPercentage; },
       R::NonNegative},
      {"gift_cup_percentage", [](const TunableTargets& t) -> TunableField { return &t.rewards->GiftCupPercentage; },
       R::NonNegative},
      {"gift_skin_percentage", [](const TunableTargets& t) -> TunableField { return &t.rewards->GiftSkinPercentage; },
       R::NonNegative},
      {"gift_formation_ids", [](const TunableTargets& t) -> TunableField { return &t.rewards->GiftFormationIds; },
       R::FormationIds},
      {"ai_point_decrease_amount_at_lose",
       [](const TunableTargets& t) -> TunableField { return &t.ai->PointDecreaseAmountAtLose; }, R::NonNegative},
      {"ai_point_increase_amount_at_win",
       [](const TunableTargets& t) -> TunableField { return &t.ai->PointIncreaseAmountAtWin; }, R::NonNegative},
      {"min_aim_margin_of_error", [](const TunableTargets& t) -> TunableField { return &t.ai->MinAimMarginOfError; },
       R::NonNegative},
      {"max_aim_margin_of_error", [](const TunableTargets& t) -> TunableField { return &t.ai->MaxAimMarginOfError; },
       R::NonNegative},
  };
  return table;
}

nlohmann::json TunableDefault(const RemoteTunable& tunable, const TunableTargets& targets) {
  // The row's function dereferences its settings object, so the target it uses must not be null. A
  // bool field gives a JSON boolean, a vector field a JSON array.
  return std::visit([](auto* field) { return nlohmann::json(*field); }, tunable.field(targets));
}

Checked<TunableValue> ReadTunable(const RemoteTunable& tunable, const std::string& text,
                                  const TunableCatalogues& catalogues) {
  // The visited pointer comes from Shape and is never dereferenced; its type alone selects the
  // branch compiled for it.
  return std::visit(
      [&](auto* kind) -> Checked<TunableValue> {
        using T = std::remove_pointer_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, bool>) {
          // The match is exact: "True", "1" or " true" is refused.
          if (text == "true") return {TunableValue(true), ""};
          if (text == "false") return {TunableValue(false), ""};
          return {std::nullopt, Quote(text) + " is not a boolean"};
        } else if constexpr (std::is_same_v<T, int>) {
          int v = 0;
          if (!ParseInvariantInt(text, v)) return {std::nullopt, Quote(text) + " is not a 32-bit integer"};
          if (tunable.rule == TunableRule::NonNegative && v < 0) return {std::nullopt, Quote(text) + " is negative"};
          return {TunableValue(v), ""};
        } else if constexpr (std::is_same_v<T, float>) {
          float v = 0;
          if (!ParseInvariantFloat(text, v)) return {std::nullopt, Quote(text) + " is not a finite number"};
          if (tunable.rule == TunableRule::NonNegative && v < 0) return {std::nullopt, Quote(text) + " is negative"};
          return {TunableValue(v), ""};
        } else {
          auto ids = ReadIntArray(text);
          if (!ids.value) return {std::nullopt, ids.problem};
          // Without a formation catalogue the ids are checked only as integers. With one, the
          // first unknown id rejects the whole list, while repeated ids and an empty list pass.
          if (tunable.rule == TunableRule::FormationIds && catalogues.formations) {
            for (int id : *ids.value)
              if (!catalogues.formations->GetFormation(id))
                return {std::nullopt, "formation " + std::to_string(id) + " is not in the formation catalogue"};
          }
          return {TunableValue(std::move(*ids.value)), ""};
        }
      },
      Shape(tunable));
}

// The value must hold the same type as the row's field, as one read by ReadTunable for that row
// does; otherwise std::get throws std::bad_variant_access. The rule is not checked again here.
void ApplyTunable(const RemoteTunable& tunable, const TunableTargets& targets, const TunableValue& value) {
  std::visit(
      [&](auto* field) {
        using T = std::remove_pointer_t<decltype(field)>;
        *field = std::get<T>(value);
      },
      tunable.field(targets));
}

Checked<std::vector<std::shared_ptr<Data::HouseData>>> ReadHouses(const std::string& text,
                                                                   const TunableCatalogues& catalogues) {
  using Result = Checked<std::vector<std::shared_ptr<Data::HouseData>>>;
  // All or nothing: the first problem returns without any houses, so a caller never gets a partial
  // list.
  auto doc = ParseOutside(text);
  if (doc.is_discarded()) return Result{std::nullopt, Quote(text) + " is not JSON"};
  if (!doc.is_array()) return Result{std::nullopt, "not a JSON array of houses"};
  // An empty list, or a house without levels, would leave the level flow nothing to load.
  if (doc.empty()) return Result{std::nullopt, "the house list is empty"};
  std::vector<std::shared_ptr<Data::HouseData>> houses;
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto& item = doc[i];
    // The index counts from zero, so the second house is reported as "house 1".
    std::string where = "house " + std::to_string(i);
    if (!item.is_object()) return Result{std::nullopt, where + " is not an object"};
    auto house = std::make_shared<Data::HouseData>();
    struct Member {
      const char* name;
      int* field;
    };
    // Pairs each required name with the int it fills, so the four share the same checks. A missing
    // member is an error and gets no default: a first house of {"Id": 3} fails with house 0 has no
    // "TotalWinCount".
    for (Member m : {Member{"Id", &house->Id}, Member{"TotalWinCount", &house->TotalWinCount},
                     Member{"TotalMatchCount", &house->TotalMatchCount},
                     Member{"TotalThrowCount", &house->TotalThrowCount}}) {
      auto it = item.find(m.name);
      if (it == item.end()) return Result{std::nullopt, where + " has no \"" + m.name + "\""};
      auto v = JsonInt(*it);
      if (!v) return Result{std::nullopt, where + " \"" + m.name + "\" " + Shown(*it) + " is not a 32-bit integer"};
      if (*v < 0) return Result{std::nullopt, where + " \"" + m.name + "\" " + Shown(*it) + " is negative"};
      *m.field = *v;
    }
    auto levels = item.find("Levels");
    if (levels == item.end() || !levels->is_array())
      return Result{std::nullopt, where + " has no \"Levels\" array"};
    if (levels->empty()) return Result{std::nullopt, where + " has no levels"};
    for (auto& level : *levels) {
      auto id = JsonInt(level);
      if (!id) return Result{std::nullopt, where + " level " + Shown(level) + " is not a 32-bit integer"};
      // With no level catalogue, any 32-bit id is accepted, negative ones included. Order and
      // duplicates are kept as sent.
      if (catalogues.levels && !catalogues.levels->FindLevel(*id))
        return Result{std::nullopt, where + " level " + std::to_string(*id) + " is not in the level catalogue"};
      house->Levels.push_back(*id);
    }
    houses.push_back(std::move(house));
  }
  return Result{std::move(houses), ""};
}

// Writes the member names that ReadHouses requires, so the two must change together.
nlohmann::json HousesDefault(const Data::LevelContainer& levels) {
  nlohmann::json houses = nlohmann::json::array();
  for (auto& h : levels.Houses) {
    // Null entries are skipped, so positions in the output can differ from those in the container.
    if (!h) continue;
    // A braced list of pairs that all start with a string becomes a JSON object, not an array of
    // arrays.
    houses.push_back({{"Id", h->Id},
                      {"Levels", h->Levels},
                      {"TotalMatchCount", h->TotalMatchCount},
                      {"TotalWinCount", h->TotalWinCount},
                      {"TotalThrowCount", h->TotalThrowCount}});
  }
  return houses;
}

}  // namespace Core::Boot
