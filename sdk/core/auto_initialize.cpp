/*
 * Brings up the debug console's services and then instantiates the SDK's three object templates in
 * a fixed order. A flag held as a runtime service lets this happen once for each runtime.
 */
#include "sdk/core/auto_initialize.h"

#include "engine/core/runtime.h"
#include "platform/debug_console/debug_console.h"
#include "sdk/core/log.h"
#include "sdk/core/orv.h"
#include "sdk/core/sdk_modules.h"

namespace Orv::Components {

namespace {
struct AutoInitializeState {
  explicit AutoInitializeState(Engine::Runtime&) {}
  bool done = false;
};
}  // namespace

void AutoInitialize::RegisterOrvTemplate(Engine::TemplateRegistry& templates) {
  templates.Register(kOrvTemplate, [](Engine::Transform* parent) {
    Engine::GameObject* object = Engine::GameObject::Create(Core::Orv::kObjectName, parent);
    object->AddComponent<Core::Orv>();
    // The parts are looked up when the template is instantiated, not when it is registered, and
    // they join after the facade.
    for (const auto& part : Core::SdkModules::OrvTemplateParts()) part(*object);
    return object;
  });
}

void AutoInitialize::OnLoadBeforeScene() {
  auto& runtime = Engine::Runtime::Current();
  auto& state = runtime.Service<AutoInitializeState>();
  if (state.done) return;
  // Set before the work, so a call made while the objects below are being created returns at once.
  state.done = true;

  auto& debugServices = Platform::DebugServiceManager::Current();
  debugServices.RegisterServices();
  debugServices.GetConsoleService();

  auto& templates = runtime.Templates();
  // A template the application registered under this name stays in place.
  if (!templates.Has(kOrvTemplate)) RegisterOrvTemplate(templates);
  for (const char* path : {kOrvTemplate, kRateUsTemplate, kGdprCanvasTemplate}) {
    if (!templates.Has(path)) {
      Log::Instance().Warn(std::string("No object template ") + path + " is registered; skipped", "OnLoadBeforeScene");
      continue;
    }
    templates.Instantiate(path);
  }
}

}  // namespace Orv::Components
