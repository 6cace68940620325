#pragma once
// Ids under which the game installer binds scene objects; consumers ask for a type with one of them.

#include <cstdint>

namespace Core::Data {

enum class BindingIds : int32_t {
  DefaultUserData = 1,
  GamePopupManager = 2,
  GameCamera = 3,
  GameCanvas = 4,
  BallLauncherTransform = 5,
  NicknameJsonFile = 6,
  GameNoticeManager = 7,
  FormationShowerTransform = 8,
  LastInHierarchyUi = 9,
  CommonUi = 10,
  StoreContainer = 11,
  WallsTransform = 12,
};

}  // namespace Core::Data
