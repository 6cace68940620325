/*
 * Reads the clip list of a data asset into a map by name, checking each entry on the way, and
 * answers lookups from that map.
 */
#include "platform/audio/audio_clips.h"

#include <cmath>

#include "engine/resources/resources.h"

namespace Platform::Audio {

AudioClips AudioClips::Load(const std::string& path) {
  Engine::DataAsset asset = Engine::Resources::Load(path);
  AudioClips clips;
  for (const Engine::DataNode& node : asset.Root()["Clips"].Items()) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = node.Get<std::string>("Name");
    clip->length = node.Get<float>("Length");
    // NaN would pass the comparison with 0, so the finite check is needed too.
    if (!std::isfinite(clip->length) || clip->length < 0.0f) node["Length"].Fail("must be 0 or more seconds");
    if (clip->name.empty()) node["Name"].Fail("must not be empty");
    // A repeated name replaces the earlier clip.
    clips._clips[clip->name] = std::move(clip);
  }
  return clips;
}

AudioClipRef AudioClips::Find(const std::string& name) const {
  auto it = _clips.find(name);
  return it == _clips.end() ? nullptr : it->second;
}

}  // namespace Platform::Audio
