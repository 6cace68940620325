#pragma once
// The SDK's start before the first scene: the debug console's services, then one copy each of
// the SDK's object templates "Prefabs/Orv", "Prefabs/RateUS" and "Prefabs/GDPRCanvas".

namespace Engine {
class TemplateRegistry;
}

namespace Orv::Components {

class AutoInitialize {
 public:
  static constexpr const char* kOrvTemplate = "Prefabs/Orv";
  static constexpr const char* kRateUsTemplate = "Prefabs/RateUS";
  static constexpr const char* kGdprCanvasTemplate = "Prefabs/GDPRCanvas";

  // Once per runtime, before the first scene loads; later calls do nothing. "Prefabs/Orv" is the
  // SDK's own template unless the application registered another; a template that is not
  // registered is skipped with a warning.
  static void OnLoadBeforeScene();

  // The SDK's object: "Orv" with the facade, then the parts that modules registered
  // (SdkModules::AddOrvTemplatePart).
  static void RegisterOrvTemplate(Engine::TemplateRegistry& templates);
};

}  // namespace Orv::Components
