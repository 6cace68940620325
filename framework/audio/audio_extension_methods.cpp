/*
 * Helpers that chain calls on an audio source, schedule a callback around the end of its clip, and
 * set UI controls with or without notification. The source setters tolerate null and return their
 * argument, so a chain needs no checks between its links. SetOnComplete and SetBeforeComplete
 * share one timer, whose length is taken from the clip at the time of the call, so the clip has to
 * be set earlier in the chain.
 */
#include "framework/audio/audio_extension_methods.h"

#include <algorithm>

#include "engine/ui/dropdown.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "framework/extensions/event_extension_methods.h"
#include "framework/routines/routine_manager.h"

namespace Vennik::AudioSystem::Scripts {

using Vennik::Extensions::EventExtensionMethods;

AudioSource* AudioSourceExtensionMethods::SetVolume(AudioSource* s, float volume) {
  if (s) s->SetVolume(volume);
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetClip(AudioSource* s, Platform::Audio::AudioClipRef clip) {
  if (s) s->SetClip(std::move(clip));
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetLoop(AudioSource* s, bool loop) {
  if (s) s->SetLoop(loop);
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetPitch(AudioSource* s, float pitch) {
  if (s) s->SetPitch(pitch);
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetMute(AudioSource* s, bool mute) {
  if (s) s->SetMute(mute);
  return s;
}
AudioSource* AudioSourceExtensionMethods::VarekPlay(AudioSource* s) {
  if (s) s->Play();
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetMixer(AudioSource* s, Platform::Audio::AudioMixerGroupRef group) {
  if (s) s->SetOutputAudioMixerGroup(std::move(group));
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetPlaybackTime(AudioSource* s, float seconds) {
  if (s) s->SetTime(seconds);
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetSpatialBlend(AudioSource* s, float blend) {
  if (s) s->SetSpatialBlend(blend);
  return s;
}
AudioSource* AudioSourceExtensionMethods::Set3DSettings(AudioSource* s, Platform::Audio::AudioRolloffMode mode,
                                                        float maxDistance) {
  if (s) {
    s->SetRolloffMode(mode);
    s->SetMaxDistance(maxDistance);
  }
  return s;
}
AudioSource* AudioSourceExtensionMethods::SetOnComplete(AudioSource* s, std::function<void()> callback) {
  // A lead time of zero makes the callback due at the full clip length.
  return SetBeforeComplete(s, 0.0f, std::move(callback));
}
AudioSource* AudioSourceExtensionMethods::SetBeforeComplete(AudioSource* s, float time,
                                                            std::function<void()> callback) {
  // Without a source or clip the length is 0, so the delay below is 0 for any non-negative time.
  float length = s && s->clip() ? s->clip()->length : 0.0f;
  // A 3 second clip with time 0.5 waits 2.5 seconds; with time 4 the result of -1 is raised to 0.
  // The closure holds the callback but not the source, so stopping the source or changing its clip
  // does not move or cancel the call.
  RoutineManager::DoAfterGivenTime(std::max(0.0f, length - time),
                                   [callback = std::move(callback)] { EventExtensionMethods::SafeInvoke(callback); });
  return s;
}

void AudioHelperExtensionMethods::Set(Engine::UI::Toggle* toggle, bool value, bool notify) {
  if (!toggle) return;
  // Code that mirrors a value into a control from that control's own listener must pass notify as
  // false, or the listener would be entered again.
  notify ? toggle->SetIsOn(value) : toggle->SetIsOnWithoutNotify(value);
}
void AudioHelperExtensionMethods::Set(Engine::UI::Slider* slider, float value, bool notify) {
  if (!slider) return;
  notify ? slider->SetValue(value) : slider->SetValueWithoutNotify(value);
}
void AudioHelperExtensionMethods::Set(Engine::UI::Scrollbar* scrollbar, float value, bool notify) {
  if (!scrollbar) return;
  notify ? scrollbar->SetValue(value) : scrollbar->SetValueWithoutNotify(value);
}
void AudioHelperExtensionMethods::Set(Engine::UI::Dropdown* dropdown, int index) {
  if (!dropdown) return;
  // The value goes in first, because the caption is then refreshed from it.
  dropdown->SetValueWithoutNotify(index);
  dropdown->RefreshShownValue();
}

}  // namespace Vennik::AudioSystem::Scripts
