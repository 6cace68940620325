#pragma once
// The clips the game can play, named with their lengths in the data asset "Audio/AudioClips"
// ({"Clips": [{"Name": ..., "Length": seconds}, ...]}).

#include <map>
#include <string>

#include "platform/audio/audio_source.h"

namespace Platform::Audio {

class AudioClips {
 public:
  // Throws Engine::DataError for a missing file, a missing member or a negative or non-finite
  // length.
  static AudioClips Load(const std::string& path = "Audio/AudioClips");

  // The clip of that name, or null.
  AudioClipRef Find(const std::string& name) const;
  size_t size() const { return _clips.size(); }

 private:
  std::map<std::string, AudioClipRef> _clips;
};

}  // namespace Platform::Audio
