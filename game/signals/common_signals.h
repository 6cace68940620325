/*
 * Plain records that tell handlers about changes outside the throwing itself. Catalogue entries
 * travel as shared pointers to const, so a handler can keep one alive but cannot alter it through
 * the signal, while the scene object travels as a weak handle. One-argument constructors are
 * explicit, so a bare value does not silently turn into a signal.
 */
#pragma once
// Coins, store and formation views, environment, nickname, stats and rank signals.

#include "game/signals/signal_types.h"

namespace Signals::Common {

// The balance before the change is CoinAmount minus ChangeAmount: 150 with a change of -250 means
// 400 before.
struct CoinAmountChangedSignal {
  int CoinAmount;                               // the new balance
  int ChangeAmount;                             // negative when spending
  std::optional<Engine::Vector2> GainLocation;  // screen point where the coins were earned
  CoinAmountChangedSignal(int coinAmount, int changeAmount, std::optional<Engine::Vector2> gainLocation = std::nullopt);
};

struct SkinViewedSignal {
  std::shared_ptr<const Core::Data::SkinData> SkinData;
  explicit SkinViewedSignal(std::shared_ptr<const Core::Data::SkinData> skinData);
};

struct SkinSelectedSignal {
  std::shared_ptr<const Core::Data::SkinData> SkinData;
  explicit SkinSelectedSignal(std::shared_ptr<const Core::Data::SkinData> skinData);
};

struct CupViewedSignal {
  std::shared_ptr<const Core::Data::CupData> CupData;
  explicit CupViewedSignal(std::shared_ptr<const Core::Data::CupData> cupData);
};

struct CupSelectedSignal {
  std::shared_ptr<const Core::Data::CupData> CupData;
  explicit CupSelectedSignal(std::shared_ptr<const Core::Data::CupData> cupData);
};

// Handlers have to test FormationData before reading it; LevelId is set either way.
struct FormationViewedSignal {
  int LevelId;
  std::shared_ptr<const Core::Data::FormationData> FormationData;  // null when no formation has the id
  FormationViewedSignal(int levelId, std::shared_ptr<const Core::Data::FormationData> formationData);
};

struct FormationSelectedSignal {
  int LevelId;
  explicit FormationSelectedSignal(int levelId);
};

struct EnvironmentCreatedSignal {
  Engine::Handle<Engine::GameObject> Environment;
  explicit EnvironmentCreatedSignal(Engine::Handle<Engine::GameObject> environment);
};

struct NicknameChangedSignal {
  std::string Nickname;
  explicit NicknameChangedSignal(std::string nickname);
};

// Empty, so a handler learns only that something changed and has to read the new values elsewhere.
struct StatsChangedSignal {};

struct UserRankIncreaseSignal {
  std::shared_ptr<const Core::Data::RankData> RankData;
  explicit UserRankIncreaseSignal(std::shared_ptr<const Core::Data::RankData> rankData);
};

struct HouseChangedSignal {};

}  // namespace Signals::Common
