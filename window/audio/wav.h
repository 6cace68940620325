#pragma once
// 16-bit PCM WAV files: what the clip generator writes and what tests read back.

#include <cstdint>
#include <string>
#include <vector>

namespace Window::Audio {

struct WavData {
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  std::vector<int16_t> samples;  // interleaved frames
  double Seconds() const {
    return sampleRate > 0 && channels > 0 ? static_cast<double>(samples.size()) / channels / sampleRate : 0.0;
  }
};

// Writes mono 16-bit PCM. False with *error when the file cannot be written.
bool WriteWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples, std::string* error);

// Reads a canonical or chunked 16-bit PCM WAV. False with *error naming what is wrong.
bool ReadWav(const std::string& path, WavData* out, std::string* error);

}  // namespace Window::Audio
