#pragma once
// Synthesised stand-ins for the game's audio clips: no recorded sound ships, so each clip of the
// audio asset is made from tones and noise bursts with envelopes, at the length the asset names.
// What a clip sounds like follows its name (see VoiceFor).

#include <cstdint>
#include <string>
#include <vector>

namespace Window::Audio {

constexpr int kClipSampleRate = 44100;

enum class ClipVoice {
  Music,   // a looping phrase: melody over a bass line, ending where it starts
  Throw,   // whoosh: noise through a swept low-pass filter
  Bounce,  // short low falling tone
  CupHit,  // plop: quickly rising tone over a hollow thump
  Coin,    // two high blips
  Click,   // button click: a few milliseconds of tone and noise
  Win,     // rising arpeggio
  Lose,    // falling tones
  Tone,    // anything else: a plain enveloped tone
};

// The voice for a clip name such as "Sfx/CupHit" or "Music/Menu" (case and punctuation ignored).
ClipVoice VoiceFor(const std::string& clipName);

// Number of samples of a clip of that length (rounded to the nearest sample).
size_t SampleCount(double seconds, int sampleRate = kClipSampleRate);

// Mono 16-bit samples of the clip, deterministic for a name and length; peaks stay below full
// scale.
std::vector<int16_t> SynthesizeClip(const std::string& clipName, double seconds, int sampleRate = kClipSampleRate);

// A clip name is a relative path of plain segments ("Sfx/Coin"); anything that could leave the
// clip folder ("..", absolute paths, empty segments, backslashes) is refused.
bool IsSafeClipName(const std::string& clipName);

// The file of a clip inside a clip folder: <folder>/<name>.wav.
std::string ClipFile(const std::string& folder, const std::string& clipName);

}  // namespace Window::Audio
