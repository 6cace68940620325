#pragma once
// One download of a promotion video into a file: over libcurl on the engine's executor, https only
// (plain http only to a loopback host when allowed), no redirects, with a time limit and a size
// bound, into a temporary file beside the target that is renamed when the download is complete.
// The result is handed to the main thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/runtime.h"

namespace Orv::Core {

struct VideoDownloadSettings {
  long timeoutSeconds = 30;
  int64_t maxBytes = 50LL * 1024 * 1024;
  // For local tests: plain http to 127.0.0.1, ::1 or localhost.
  bool allowLoopbackHttp = false;
};

class VideoDownload {
 public:
  // ok: the target file holds the whole body; otherwise error says why and no file is left.
  using Done = std::function<void(bool ok, const std::string& error)>;

  VideoDownload() = default;
  ~VideoDownload();  // cancels a running download and waits for its end
  VideoDownload(const VideoDownload&) = delete;
  VideoDownload& operator=(const VideoDownload&) = delete;

  // A refused address ends at once (done runs in a later frame like every other end).
  void Start(const std::string& url, const std::filesystem::path& target, const VideoDownloadSettings& settings,
             Done done);
  bool Running() const { return !_finished->load(); }
  void Cancel();

  // Whether the settings let this address be downloaded.
  static bool Accepts(const std::string& url, const VideoDownloadSettings& settings);

 private:
  void WaitForEnd() const;

  long _timeoutSeconds = 30;
  std::shared_ptr<std::atomic<bool>> _cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> _finished = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace Orv::Core
