/*
 * Plays the store's review flow from a script. A request hands out a numbered ReviewInfo and a
 * launch uses it up. Both settle their outcome at the time of the call, but LaterFrame writes it
 * into the shared operation, so callers see it only in a later frame.
 */
#include "platform/in_app_review/in_app_review.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "platform/later_frame/later_frame.h"

namespace Platform {

const char* ReviewErrorCodeName(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
    case ReviewErrorCode::ErrorRequestingFlow: return "ErrorRequestingFlow";
    case ReviewErrorCode::ErrorLaunchingFlow: return "ErrorLaunchingFlow";
  }
  return "Unknown";
}

InAppReview::InAppReview(Engine::Runtime& runtime) {
  runtime.Service<LaterFrame>();  // made first so it outlives this service
}

InAppReview& InAppReview::Current() { return Engine::Runtime::Current().Service<InAppReview>(); }

std::shared_ptr<ReviewOperation> InAppReview::RequestReviewFlow() {
  _calls.push_back("RequestReviewFlow");
  auto op = std::make_shared<ReviewOperation>();
  // Copied now, so changing the script afterwards does not alter an operation already under way.
  ReviewErrorCode result = _requestResult;
  std::optional<ReviewInfo> info;
  if (result == ReviewErrorCode::NoError) {
    // Failed requests use up no number: after one failure, the first success still gets id 1.
    info = ReviewInfo{_nextInfo++};
    _unusedInfo.push_back(info->id);
  }
  // The callback shares ownership, so the operation stays valid even if the caller drops it before
  // the frame comes.
  LaterFrame::Post([op, result, info] {
    op->_error = result;
    op->_info = info;
    op->_done = true;
  });
  return op;
}

std::shared_ptr<ReviewOperation> InAppReview::LaunchReviewFlow(const ReviewInfo& info) {
  _calls.push_back("LaunchReviewFlow(" + std::to_string(info.id) + ")");
  auto op = std::make_shared<ReviewOperation>();
  ReviewErrorCode result = _launchResult;
  auto it = std::find(_unusedInfo.begin(), _unusedInfo.end(), info.id);
  if (it == _unusedInfo.end()) {
    result = ReviewErrorCode::ErrorLaunchingFlow;
  } else {
    // Used up even when the scripted result is an error, so trying again takes a new request.
    _unusedInfo.erase(it);
  }
  LaterFrame::Post([op, result] {
    op->_error = result;
    op->_done = true;
  });
  return op;
}

ReviewManager::ReviewManager() { ++InAppReview::Current()._clientsMade; }

}  // namespace Platform
