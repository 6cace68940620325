/*
 * Keeps each source's playback state and tells one process-wide mixer when a source starts, stops
 * or changes while playing. The setters for volume, pitch, loop, mute and group go through
 * Changed, which stays silent unless the source is playing. Update moves the playback time on and
 * wraps or ends the clip.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace Platform::Audio {

namespace {
// A function-local static, so the mixer exists from its first use, whatever the order in which
// other statics are built.
std::shared_ptr<IAudioMixer>& MixerSlot() {
  static std::shared_ptr<IAudioMixer> mixer = std::make_shared<RecordingMixer>();
  return mixer;
}
}  // namespace

void AudioSystem::SetMixer(std::shared_ptr<IAudioMixer> mixer) {
  MixerSlot() = mixer ? std::move(mixer) : std::make_shared<RecordingMixer>();
}

IAudioMixer& AudioSystem::Mixer() { return *MixerSlot(); }

// Copies the values at the time of the call, so an event keeps them when the source changes later.
void RecordingMixer::Record(MixerEvent::Kind kind, const AudioSource& source) {
  MixerEvent e;
  e.kind = kind;
  e.source = source.GetInstanceID();
  e.clip = source.clip() ? source.clip()->name : "";
  e.volume = source.volume();
  e.loop = source.loop();
  e.mute = source.mute();
  e.group = source.outputAudioMixerGroup() ? source.outputAudioMixerGroup()->name : "";
  _events.push_back(std::move(e));
}
void RecordingMixer::Play(const AudioSource& source) { Record(MixerEvent::Kind::Play, source); }
void RecordingMixer::Stop(const AudioSource& source) { Record(MixerEvent::Kind::Stop, source); }
void RecordingMixer::Update(const AudioSource& source) { Record(MixerEvent::Kind::Update, source); }

void AudioSource::Changed() {
  if (_playing) AudioSystem::Mixer().Update(*this);
}

void AudioSource::SetClip(AudioClipRef clip) {
  // Stops while the old clip is still set, so the mixer's Stop names the clip that was playing.
  if (_playing) Stop();
  _clip = std::move(clip);
  _time = 0.0f;
}

void AudioSource::SetVolume(float volume) {
  // std::clamp would let NaN through. Infinity also becomes 0 here, not 1.
  float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
  if (v == _volume) return;
  _volume = v;
  Changed();
}

void AudioSource::SetPitch(float pitch) {
  if (!std::isfinite(pitch) || pitch == _pitch) return;
  _pitch = pitch;
  Changed();
}

void AudioSource::SetLoop(bool loop) {
  if (loop == _loop) return;
  _loop = loop;
  Changed();
}

void AudioSource::SetMute(bool mute) {
  if (mute == _mute) return;
  _mute = mute;
  Changed();
}

void AudioSource::SetTime(float seconds) {
  float length = _clip ? _clip->length : 0.0f;
  _time = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, length) : 0.0f;
}

void AudioSource::SetSpatialBlend(float blend) {
  _spatialBlend = std::isfinite(blend) ? std::clamp(blend, 0.0f, 1.0f) : 0.0f;
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroupRef group) {
  _group = std::move(group);
  Changed();
}

void AudioSource::Play() {
  if (!_clip || !gameObject() || !isActiveAndEnabled()) return;
  // A restart sends Stop before the new Play. The time is left alone, so playback goes on from
  // where it was.
  if (_playing) AudioSystem::Mixer().Stop(*this);
  _playing = true;
  AudioSystem::Mixer().Play(*this);
}

void AudioSource::Stop() {
  if (!_playing) return;
  _playing = false;
  AudioSystem::Mixer().Stop(*this);
}

void AudioSource::Update() {
  if (!_playing || !_clip) return;
  // The absolute value makes a negative pitch move forward too.
  _time += Engine::Time::unscaledDeltaTime() * std::fabs(_pitch);
  if (_time < _clip->length) return;
  if (_loop && _clip->length > 0.0f) {
    // Keeps the overshoot: 0.6 s in a 0.5 s clip becomes 0.1 s. A looping clip of length 0 takes
    // the other branch, as fmod by 0 gives NaN.
    _time = std::fmod(_time, _clip->length);
  } else {
    // Only reaching the end rewinds; a plain Stop keeps the time.
    _time = 0.0f;
    Stop();
  }
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace Platform::Audio
