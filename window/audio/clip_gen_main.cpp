// clip_gen <AudioClips.json> <output folder>: writes one WAV per clip of the audio asset.
// Runs at build time, so no sound file is kept in the repository.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "window/audio/clip_synth.h"
#include "window/audio/wav.h"

// Returns 2 for a wrong argument count, 1 for any failure while reading, checking or writing, and
// 0 otherwise. Clips are handled in order and the first bad one ends the run, so files written
// before it stay on disk.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: clip_gen <AudioClips.json> <output folder>\n";
    return 2;
  }
  const std::string assetPath = argv[1];
  const std::filesystem::path folder = argv[2];
  std::ifstream in(assetPath);
  if (!in) {
    std::cerr << "clip_gen: cannot open " << assetPath << "\n";
    return 1;
  }
  nlohmann::json asset;
  try {
    asset = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "clip_gen: " << assetPath << " is not valid JSON: " << e.what() << "\n";
    return 1;
  }
  if (!asset.is_object() || !asset.contains("Clips") || !asset["Clips"].is_array()) {
    std::cerr << "clip_gen: " << assetPath << " has no \"Clips\" list\n";
    return 1;
  }
  for (const nlohmann::json& clip : asset["Clips"]) {
    // Each contains() test must come before the lookup of its key, because operator[] on a const
    // json object is undefined for a missing key.
    if (!clip.is_object() || !clip.contains("Name") || !clip["Name"].is_string() || !clip.contains("Length") ||
        !clip["Length"].is_number()) {
      std::cerr << "clip_gen: a clip of " << assetPath << " lacks a text \"Name\" or a number \"Length\"\n";
      return 1;
    }
    const std::string name = clip["Name"].get<std::string>();
    const double length = clip["Length"].get<double>();
    // Checked before any path is built, since the name decides which folders get created.
    if (!Window::Audio::IsSafeClipName(name)) {
      std::cerr << "clip_gen: clip name \"" << name << "\" is not a plain relative path\n";
      return 1;
    }
    if (!std::isfinite(length) || length < 0.0) {
      std::cerr << "clip_gen: clip \"" << name << "\" has a negative or non-finite length\n";
      return 1;
    }
    const std::filesystem::path file = Window::Audio::ClipFile(folder.string(), name);
    std::error_code ec;
    // A name may hold folders: "Sfx/Coin" needs <folder>/Sfx. Success is judged by ec, because
    // create_directories also returns false when the folder already exists.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      std::cerr << "clip_gen: cannot create " << file.parent_path() << ": " << ec.message() << "\n";
      return 1;
    }
    std::string error;
    // SynthesizeClip is called with its default rate, which is the kClipSampleRate passed to
    // WriteWav. The two must agree or the clip plays at the wrong speed.
    if (!Window::Audio::WriteWav(file.string(), Window::Audio::kClipSampleRate,
                                 Window::Audio::SynthesizeClip(name, length), &error)) {
      std::cerr << "clip_gen: " << error << "\n";
      return 1;
    }
  }
  return 0;
}
