#pragma once
// Stand-in for the engine's video player: it plays a local file ("file://" address) into a
// texture. Headless nothing is decoded: a readable, non-empty file prepares in the next frame,
// playback reports its start in the frame after Play and its end after the clip's length of real
// time (a setting of the player); an unreadable file reports an error instead.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"

namespace Platform {

class VideoPlayer : public Engine::Component {
 public:
  // Seconds a clip plays before its end is reported.
  float clipSeconds = 15.0f;
  bool isLooping = false;

  const std::string& url() const { return _url; }
  void SetUrl(std::string url);
  void Prepare();
  bool isPrepared() const { return _prepared; }
  void Play();
  void Stop();
  bool isPlaying() const { return _playing; }
  // The name of the texture the clip plays into; empty until prepared.
  const std::string& texture() const { return _texture; }

  Engine::Event<> prepareCompleted;
  Engine::Event<> started;
  Engine::Event<> loopPointReached;
  Engine::Event<const std::string&> errorReceived;

  void Update() override;

 private:
  void Later(std::function<void()> fn);
  std::string _url;
  std::string _texture;
  bool _prepared = false;
  bool _playing = false;
  double _playStart = 0;
  int _generation = 0;
};

}  // namespace Platform
