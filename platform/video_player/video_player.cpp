/*
 * Plays a clip by timing alone: work is posted through LaterFrame, and Update compares the elapsed
 * real time with clipSeconds. A generation counter ties posted work to the current run.
 */
#include "platform/video_player/video_player.h"

#include <filesystem>
#include <system_error>

#include "engine/core/object.h"
#include "engine/core/runtime.h"
#include "platform/later_frame/later_frame.h"

namespace Platform {

namespace {
constexpr const char* kFileScheme = "file://";
}  // namespace

void VideoPlayer::SetUrl(std::string url) {
  // Raises the generation, so work posted for the old URL is dropped.
  Stop();
  _url = std::move(url);
  _prepared = false;
  _texture.clear();
}

void VideoPlayer::Later(std::function<void()> fn) {
  Engine::Handle<VideoPlayer> self(this);
  const int generation = _generation;
  LaterFrame::Post([self, generation, fn = std::move(fn)] {
    // The handle is checked before fn runs, because fn holds a bare pointer to the player.
    auto* player = self.Get();
    if (player && player->_generation == generation) fn();
  });
}

void VideoPlayer::Prepare() {
  Later([this] {
    std::string path = _url.rfind(kFileScheme, 0) == 0 ? _url.substr(std::char_traits<char>::length(kFileScheme)) : "";
    std::error_code ec;
    // A failed file_size does not return 0, so ec is tested last to catch it.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 ||
        ec) {
      errorReceived.Invoke("Cannot read the video file " + _url);
      return;
    }
    _prepared = true;
    _texture = "VideoTexture:" + std::filesystem::path(path).filename().string();
    prepareCompleted.Invoke();
  });
}

void VideoPlayer::Play() {
  if (!_prepared) {
    // Playing an unprepared clip prepares it first, as the engine's player does.
    Prepare();
  }
  _playing = true;
  _playStart = Engine::Time::realtimeSinceStartup();
  Later([this] {
    // Reached when preparing failed; started is then not raised.
    if (!_prepared) return;
    _playStart = Engine::Time::realtimeSinceStartup();
    started.Invoke();
  });
}

void VideoPlayer::Stop() {
  ++_generation;
  _playing = false;
}

void VideoPlayer::Update() {
  if (!_playing || !_prepared) return;
  if (Engine::Time::realtimeSinceStartup() - _playStart < clipSeconds) return;
  _playStart = Engine::Time::realtimeSinceStartup();
  // Cleared before the event, so a handler that calls Play keeps the player running.
  if (!isLooping) _playing = false;
  loopPointReached.Invoke();
}

}  // namespace Platform
