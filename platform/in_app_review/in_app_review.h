#pragma once
// The store's in-app review flow: request the flow (which yields single-use review information),
// then launch it with that information. Both are asynchronous operations that end in a later
// frame with an error code; the codes come from a script (no error by default). Every call is
// recorded.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {
class Runtime;
}

namespace Platform {

enum class ReviewErrorCode {
  NoError = 0,
  PlayStoreNotFound = 1,
  ErrorRequestingFlow = 2,
  ErrorLaunchingFlow = 3,
};

const char* ReviewErrorCodeName(ReviewErrorCode code);

struct ReviewInfo {
  int64_t id = 0;
};

// One pending request or launch. Poll IsDone() once per frame.
class ReviewOperation {
 public:
  bool IsDone() const { return _done; }
  ReviewErrorCode Error() const { return _error; }
  // Set when a successful request is done.
  const std::optional<ReviewInfo>& Info() const { return _info; }

 private:
  friend class InAppReview;
  bool _done = false;
  ReviewErrorCode _error = ReviewErrorCode::NoError;
  std::optional<ReviewInfo> _info;
};

// The per-runtime store service behind every review client.
class InAppReview {
 public:
  explicit InAppReview(Engine::Runtime& runtime);
  static InAppReview& Current();

  std::shared_ptr<ReviewOperation> RequestReviewFlow();
  // Information can be launched once; a second launch with it fails with ErrorLaunchingFlow.
  std::shared_ptr<ReviewOperation> LaunchReviewFlow(const ReviewInfo& info);

  // Script: the codes that later requests and launches end with.
  void SetRequestResult(ReviewErrorCode code) { _requestResult = code; }
  void SetLaunchResult(ReviewErrorCode code) { _launchResult = code; }

  // "RequestReviewFlow", "LaunchReviewFlow(<id>)" in call order.
  const std::vector<std::string>& Calls() const { return _calls; }
  int ClientsMade() const { return _clientsMade; }

 private:
  friend class ReviewManager;
  ReviewErrorCode _requestResult = ReviewErrorCode::NoError;
  ReviewErrorCode _launchResult = ReviewErrorCode::NoError;
  int64_t _nextInfo = 1;
  std::vector<int64_t> _unusedInfo;
  std::vector<std::string> _calls;
  int _clientsMade = 0;
};

// A review client, as the store's library hands one out.
class ReviewManager {
 public:
  ReviewManager();
  std::shared_ptr<ReviewOperation> RequestReviewFlow() { return InAppReview::Current().RequestReviewFlow(); }
  std::shared_ptr<ReviewOperation> LaunchReviewFlow(const ReviewInfo& info) {
    return InAppReview::Current().LaunchReviewFlow(info);
  }
};

}  // namespace Platform
