#pragma once
// Starts the social network's SDK and reactivates it when the application returns to the
// foreground.

#include "sdk/core/auto_singleton_component.h"

namespace Orv::Components {

class SocialSdkInitializer : public AutoSingletonComponent<SocialSdkInitializer> {
 public:
  void Awake() override;
  void Init();
  void OnApplicationPause(bool pause) override;
  bool DidInit() const { return _didInit; }

 private:
  void StartInitialisation();
  void OnInitComplete();
  bool _didInit = false;
};

}  // namespace Orv::Components
