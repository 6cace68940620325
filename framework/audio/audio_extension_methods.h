#pragma once
// Fluent setters on an audio source, values into UI controls with or without their change
// notification, and bool/int conversions for stored flags.

#include <functional>

#include "platform/audio/audio_source.h"

namespace Engine::UI {
class Toggle;
class Slider;
class Scrollbar;
class Dropdown;
}  // namespace Engine::UI

namespace Vennik::AudioSystem::Scripts {

using Platform::Audio::AudioSource;

struct AudioSourceExtensionMethods {
  // Each sets one property and returns the source (null stays null).
  static AudioSource* SetVolume(AudioSource* source, float volume);
  static AudioSource* SetClip(AudioSource* source, Platform::Audio::AudioClipRef clip);
  static AudioSource* SetLoop(AudioSource* source, bool loop);
  static AudioSource* SetPitch(AudioSource* source, float pitch);
  static AudioSource* SetMute(AudioSource* source, bool mute);
  static AudioSource* VarekPlay(AudioSource* source);
  static AudioSource* SetMixer(AudioSource* source, Platform::Audio::AudioMixerGroupRef group);
  static AudioSource* SetPlaybackTime(AudioSource* source, float seconds);
  static AudioSource* SetSpatialBlend(AudioSource* source, float blend);
  static AudioSource* Set3DSettings(AudioSource* source, Platform::Audio::AudioRolloffMode mode, float maxDistance);
  // Calls back when the clip's length has passed in real time (at once without a clip).
  static AudioSource* SetOnComplete(AudioSource* source, std::function<void()> callback);
  // The same, `time` seconds before the clip's end (at once when that is already past).
  static AudioSource* SetBeforeComplete(AudioSource* source, float time, std::function<void()> callback);
};

struct AudioHelperExtensionMethods {
  static void Set(Engine::UI::Toggle* toggle, bool value, bool notify);
  static void Set(Engine::UI::Slider* slider, float value, bool notify);
  static void Set(Engine::UI::Scrollbar* scrollbar, float value, bool notify);
  // Redraws the caption; never notifies.
  static void Set(Engine::UI::Dropdown* dropdown, int index);
};

struct BoolExtensionMethods {
  static int ToInt(bool value) { return value ? 1 : 0; }
};
struct IntExtensionMethods {
  static bool ToBool(int value) { return value == 1; }
};

}  // namespace Vennik::AudioSystem::Scripts
