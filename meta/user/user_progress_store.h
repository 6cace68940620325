/*
 * Adapts UserDataController to the progress interface without keeping data of its own, so reads
 * always reflect the controller's current record.
 */
#pragma once
// The game's view of the player record, over the one live record of UserDataController.

#include "game/services/user_progress_store.h"
#include "meta/user/user_data_controller.h"

namespace Core::Data::User {

class UserProgressStore : public Services::IUserProgressStore {
 public:
  // Stores a reference, so the controller must outlive this store.
  explicit UserProgressStore(UserDataController& controller) : _controller(controller) {}

  int GetProgress(Services::ProgressField field) const override;
  void SetProgress(Services::ProgressField field, int value) override;
  int CurrentFormationLevelId() const override { return _controller.Record().UserEarning.CurrentFormationLevelId; }
  std::string Nickname() const override { return _controller.Record().ProfileInfo.Nickname; }
  void Save() override { _controller.Save(); }

 private:
  // Shared by the getter and the setter, so a key cannot read one field and write another.
  int& Field(Services::ProgressField field) const;
  UserDataController& _controller;
};

}  // namespace Core::Data::User
