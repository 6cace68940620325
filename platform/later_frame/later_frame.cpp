/*
 * Queues callbacks with the frame they were asked in and runs them from a completions hook once a
 * later frame has begun.
 */
#include "platform/later_frame/later_frame.h"

#include "engine/core/runtime.h"

namespace Platform {

LaterFrame::LaterFrame(Engine::Runtime& runtime) : _runtime(runtime) {
  _hook = _runtime.AddHook(Engine::FramePhase::Completions, [this] { Deliver(); });
}

LaterFrame::~LaterFrame() { _runtime.RemoveHook(_hook); }

LaterFrame& LaterFrame::Current() { return Engine::Runtime::Current().Service<LaterFrame>(); }

void LaterFrame::Post(std::function<void()> callback) { Current().Enqueue(std::move(callback)); }

void LaterFrame::Enqueue(std::function<void()> callback) {
  if (!callback) return;
  _pending.push_back({_runtime.TimeData().requestFrame(), std::move(callback)});
}

void LaterFrame::Deliver() {
  const int64_t frame = _runtime.TimeData().frameCount;
  std::vector<Pending> due;
  std::vector<Pending> later;
  // The strict comparison holds back callbacks asked for in this very frame. Both lists keep the
  // queue's order.
  for (auto& p : _pending) (p.requestFrame < frame ? due : later).push_back(std::move(p));
  // Replaced before any callback runs, so one that posts again adds to the new queue and not to
  // the list being walked.
  _pending = std::move(later);
  for (auto& p : due) Engine::Runtime::Guard(nullptr, "stand-in callback", p.callback);
}

}  // namespace Platform
