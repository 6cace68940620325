/*
 * Streams a video through libcurl into a ".part" file on the executor and posts the outcome to the
 * main thread's dispatcher. Start refuses bad addresses, makes fresh cancel and finished flags,
 * and queues a worker that captures only copies and shared pointers, so it never touches the
 * VideoDownload object itself. Cancel merely raises a flag, which the transfer's progress callback
 * reads. Because the finished flag is set before the result is posted, Running() can already be
 * false while the callback is still waiting for its frame.
 */
#include "sdk_prompts/cross_promo/video_download.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/tasks/task_executor.h"
#include "platform/curl/curl_library.h"
#include "sdk_prompts/cross_promo/cross_promotion_data.h"

namespace Orv::Core {

using Data::Responses::CrossPromotion::IsHttpsUrlWithHost;
using Data::Responses::CrossPromotion::UrlHost;

namespace {

struct Transfer {
  std::FILE* file = nullptr;
  int64_t written = 0;
  int64_t maxBytes = 0;
  bool tooLarge = false;
  std::atomic<bool>* cancel = nullptr;
};

// libcurl takes any return value other than the byte count as a failed write and ends the
// transfer. With maxBytes 100 and 90 written, a chunk of 10 is stored, while a chunk of 11 sets
// tooLarge and returns 0, so nothing past the bound reaches the disk.
size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->written + static_cast<int64_t>(bytes) > transfer->maxBytes) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer
  }
  if (std::fwrite(data, 1, bytes, transfer->file) != bytes) return 0;
  transfer->written += static_cast<int64_t>(bytes);
  return bytes;
}

// A nonzero return makes libcurl abort, which is how a cancel reaches a blocking Perform.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

bool IsLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

// Runs on the worker: the whole download into `part`, renamed to `target` when complete.
std::string Download(const std::string& url, const std::filesystem::path& target, const VideoDownloadSettings& settings,
                     std::atomic<bool>& cancel) {
  std::string problem;
  const Platform::Curl::Library* lib = Platform::Curl::Load(&problem);
  if (!lib) return problem;
  // "clip.mp4" becomes "clip.mp4.part" in the same folder, so the final rename stays within one
  // file system and a reader of the target does not meet a half-written video.
  const std::filesystem::path part = target.string() + ".part";
  Transfer transfer;
  transfer.maxBytes = settings.maxBytes;
  transfer.cancel = &cancel;
  transfer.file = std::fopen(part.c_str(), "wb");
  if (!transfer.file) return "cannot write " + part.string();
  Platform::Curl::Easy handle(*lib);
  if (!handle) {
    std::fclose(transfer.file);
    std::filesystem::remove(part);
    return "libcurl could not make a handle";
  }
  const bool plainAllowed = settings.allowLoopbackHttp && IsLoopbackHost(UrlHost(url));
  handle.Set(CURLOPT_URL, url.c_str());
  handle.Set(CURLOPT_PROTOCOLS_STR, plainAllowed ? "http,https" : "https");
  // A redirect is not followed: a 302 ends as an ordinary answer and fails the status check below.
  handle.Set(CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which a worker thread must avoid.
  handle.Set(CURLOPT_NOSIGNAL, 1L);
  handle.Set(CURLOPT_TIMEOUT, settings.timeoutSeconds);
  handle.Set(CURLOPT_CONNECTTIMEOUT, settings.timeoutSeconds);
  // This can refuse a file whose size the server announces up front; Write enforces the bound when
  // it does not.
  handle.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBytes));
  handle.Set(CURLOPT_WRITEFUNCTION, Write);
  handle.Set(CURLOPT_WRITEDATA, &transfer);
  handle.Set(CURLOPT_XFERINFOFUNCTION, Progress);
  handle.Set(CURLOPT_XFERINFODATA, &transfer);
  // Without this libcurl does not call Progress, and a cancel would go unnoticed.
  handle.Set(CURLOPT_NOPROGRESS, 0L);
  if (plainAllowed) handle.Set(CURLOPT_NOPROXY, "*");
  const CURLcode code = handle.Perform();
  long status = 0;
  handle.Get(CURLINFO_RESPONSE_CODE, &status);
  // fclose flushes the last buffered bytes, so its result counts as part of the write and it has
  // to come before the rename.
  const bool closed = std::fclose(transfer.file) == 0;
  std::string error;
  // Tested first because a chunk refused by Write otherwise shows up only as a general write
  // error.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    error = "the video is larger than the size bound";
  else if (code != CURLE_OK)
    error = lib->easyStrerror(code);
  else if (status != 200)
    error = "the server answered " + std::to_string(status);
  else if (!closed)
    error = "cannot write " + part.string();
  std::error_code ec;
  if (error.empty()) {
    std::filesystem::rename(part, target, ec);
    if (ec) error = "cannot move the video into place: " + ec.message();
  }
  if (!error.empty()) std::filesystem::remove(part, ec);
  return error;
}

}  // namespace

bool VideoDownload::Accepts(const std::string& url, const VideoDownloadSettings& settings) {
  if (IsHttpsUrlWithHost(url)) return true;
  if (!settings.allowLoopbackHttp) return false;
  if (url.rfind("http://", 0) != 0) return false;
  return IsLoopbackHost(UrlHost(url)) && IsHttpsUrlWithHost("https://" + url.substr(7));
}

VideoDownload::~VideoDownload() {
  Cancel();
  WaitForEnd();
}

void VideoDownload::Cancel() { _cancel->store(true); }

void VideoDownload::WaitForEnd() const {
  // A cancelled transfer stops at its next progress report; the bound covers a task never run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(_timeoutSeconds + 5);
  while (!_finished->load() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void VideoDownload::Start(const std::string& url, const std::filesystem::path& target,
                          const VideoDownloadSettings& settings, Done done) {
  if (Running()) {
    Cancel();
    WaitForEnd();
  }
  // New flags for each start: the previous worker keeps its own pair and cannot mark this download
  // finished or cancelled.
  _cancel = std::make_shared<std::atomic<bool>>(false);
  _finished = std::make_shared<std::atomic<bool>>(false);
  _timeoutSeconds = settings.timeoutSeconds;
  auto& runtime = Engine::Runtime::Current();
  auto dispatcher = runtime.Dispatcher();
  if (!Accepts(url, settings)) {
    _finished->store(true);
    dispatcher->Post([done] { done(false, "the video address is not https with a host"); });
    return;
  }
  // On the engine's executor, so a simulated run waits for it like for any worker work.
  runtime.Service<Engine::TaskExecutor>().Post(
      [url, target, settings, done, dispatcher, cancel = _cancel, finished = _finished] {
        std::string error = Download(url, target, settings, *cancel);
        // Set before the cancel check so that WaitForEnd is released for a cancelled download too.
        finished->store(true);
        if (cancel->load()) return;  // nobody waits for a cancelled download
        dispatcher->Post([done, error] { done(error.empty(), error); });
      });
}

}  // namespace Orv::Core
