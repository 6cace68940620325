/*
 * Chooses which clip a playlist or a sound effect plays. Both classes hold an index into their
 * clip list plus the last random pick, and both use DrawOtherThan so that a random choice differs
 * from the one before. Playlist keeps reading apart from advancing: CurrentClip and NextClip
 * change nothing, and MoveToNext moves the index. SoundEffect draws inside Clip, so asking for the
 * clip can change its state.
 */
#include "framework/audio/playlist.h"

#include "engine/core/random.h"

namespace Vennik::AudioSystem::Scripts {

namespace {
// A uniform draw among `count` clips that differs from `previous` (count > 1).
int DrawOtherThan(int previous, int count) {
  int pick = previous;
  while (pick == previous) pick = Engine::Random::Range(0, count);
  return pick;
}
}  // namespace

AudioClipRef Playlist::CurrentClip() const {
  if (_audioClipList.empty()) return nullptr;
  return _audioClipList[static_cast<size_t>(_currentAudioClipIndex) % _audioClipList.size()];
}

AudioClipRef Playlist::NextClip() const {
  if (_audioClipList.empty()) return nullptr;
  return _audioClipList[static_cast<size_t>(_currentAudioClipIndex + 1) % _audioClipList.size()];
}

void Playlist::SetStartClip(int index) {
  int count = static_cast<int>(_audioClipList.size());
  _currentAudioClipIndex = count > 0 && index >= 0 && index < count ? index : 0;
}

void Playlist::MoveToNext() {
  // Raised ahead of the empty check, so listeners are called even when there are no clips.
  OnClipChanged.Invoke();
  int count = static_cast<int>(_audioClipList.size());
  if (count == 0) return;
  if (!_playRandom) {
    _currentAudioClipIndex = (_currentAudioClipIndex + 1) % count;
    return;
  }
  // One clip skips the draw, whose loop could never find an index other than 0.
  _currentAudioClipIndex = count == 1 ? 0 : DrawOtherThan(_previousAudioClipIndex, count);
  _previousAudioClipIndex = _currentAudioClipIndex;
}

AudioClipRef SoundEffect::Clip() {
  int count = static_cast<int>(_audioClipList.size());
  if (count == 0) return nullptr;
  if (!_playRandom || count == 1) return _audioClipList.front();
  _currentAudioClipIndex = DrawOtherThan(_previousAudioClipIndex, count);
  _previousAudioClipIndex = _currentAudioClipIndex;
  return _audioClipList[static_cast<size_t>(_currentAudioClipIndex)];
}

}  // namespace Vennik::AudioSystem::Scripts
