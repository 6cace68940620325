/*
 * Keeps a log of calls and a few flags in place of a real network SDK. Init only queues its
 * outcome through LaterFrame, so the initialised flag changes when a later frame runs the posted
 * work, not when Init returns.
 */
#include "platform/social/social_sdk.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "platform/later_frame/later_frame.h"

namespace Platform {

SocialSdk::SocialSdk(Engine::Runtime& runtime) {
  runtime.Service<LaterFrame>();  // made first so it outlives this service
}

SocialSdk& SocialSdk::Current() { return Engine::Runtime::Current().Service<SocialSdk>(); }

void SocialSdk::SetLimitEventUsage(bool limited) {
  _limitEventUsage = limited;
  _calls.push_back(std::string("SetLimitEventUsage(") + (limited ? "true" : "false") + ")");
}

void SocialSdk::Init(std::function<void()> onInitComplete) {
  _calls.push_back("Init");
  // Read now, so a SetInitSucceeds call made before the later frame does not alter this
  // initialisation.
  bool succeeds = _initSucceeds;
  LaterFrame::Post([this, succeeds, done = std::move(onInitComplete)] {
    // Set before the callback runs, so the callback can already read the outcome.
    if (succeeds) _initialized = true;
    if (done) done();
  });
}

void SocialSdk::ActivateApp() { _calls.push_back("ActivateApp"); }

// The parameters are not recorded; only the name reaches the log.
void SocialSdk::LogAppEvent(const std::string& name, const std::map<std::string, std::string>&) {
  _calls.push_back("LogAppEvent(" + name + ")");
}

int SocialSdk::CountOf(const std::string& call) const {
  return static_cast<int>(std::count(_calls.begin(), _calls.end(), call));
}

}  // namespace Platform
