/*
 * Plays audio sources through SDL2_mixer, giving each source that plays a mixer channel found by
 * its instance id. StartAudio reads the clip names, opens the device and loads the clips up front;
 * Play loads a clip later if it is not there yet. A play then goes from ChunkFor to TakeChannel to
 * Start, while Stop and Update look up the channel the source already holds. The channel table,
 * the id map and SDL's own channel count change together. SDL mixes on another thread, so a
 * channel is halted before the memory it reads is dropped.
 */
#include "window/audio/sdl_audio_mixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "engine/resources/resources.h"
#include "window/audio/clip_synth.h"

namespace Window::Audio {

using Platform::Audio::AudioSource;

namespace {
// Set once the device is open and cleared last in the destructor, so a failed Open can be tried
// again.
bool g_open = false;  // SDL_mixer has one device per process

// Without a sound card ALSA's library writes a page of its own errors to stderr while SDL probes
// it; the one warning about having no device says all of it. SDL loads the library at run time,
// so its error handler is set the same way.
void DropAlsaMessages(const char*, int, const char*, int, const char*, ...) {}
void QuietAlsa() {
  // The static initialiser runs the lookup once per process, whether or not the library was found.
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&DropAlsaMessages);
    return true;  // kept loaded: the handler must stay for as long as SDL may use the library
  }();
  (void)done;
}

// Shared by the mixer and by StartAudio's check without a device, so both word a failure the same
// way.
std::string LoadProblem(const std::string& name, const std::string& path, const std::string& why) {
  return "Cannot load audio clip \"" + name + "\" from " + path + ": " + why;
}
}  // namespace

std::string DefaultClipFolder() {
  const char* env = std::getenv("CUPDUEL_AUDIO_CLIP_DIR");
  // A variable that is set but empty counts as unset.
  if (env && *env) return env;
  return CUPDUEL_DEFAULT_AUDIO_CLIP_DIR;
}

std::vector<std::string> ClipNamesOf(const std::string& assetPath) {
  std::vector<std::string> names;
  // The asset stays in a local so that its nodes outlive the loop. A failure here throws, and
  // StartAudio turns it into a problem text.
  const Engine::DataAsset asset = Engine::Resources::Load(assetPath);
  for (const Engine::DataNode& node : asset.Root()["Clips"].Items()) names.push_back(node.Get<std::string>("Name"));
  return names;
}

// Each failing step undoes the ones before it, so a null result leaves no audio subsystem or
// device held.
std::unique_ptr<SdlAudioMixer> SdlAudioMixer::Open(const AudioOptions& options, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<SdlAudioMixer> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (g_open) return fail("an audio mixer is already open");
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  if (Mix_OpenAudio(options.frequency, AUDIO_S16SYS, 2, options.chunkSize) != 0) {
    // Copied before the subsystem is shut down, since SDL keeps its error text in a buffer that
    // later calls may overwrite.
    std::string why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why);
  }
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  // The device may open with another rate or channel count than requested. Clips are converted to
  // the real format when loaded, so time and byte offsets must use these values.
  Mix_QuerySpec(&frequency, &format, &channels);
  g_open = true;
  // For 16-bit stereo this is 16 / 8 * 2 = 4 bytes per frame.
  const int frameBytes = static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
  std::unique_ptr<SdlAudioMixer> mixer(new SdlAudioMixer(
      options.clipFolder.empty() ? DefaultClipFolder() : options.clipFolder, frequency, channels, frameBytes));
  // Zero or a negative count still gives one channel. Entry i of _channels describes SDL's channel
  // i, so both sizes must stay equal.
  const int count = std::max(1, options.channels);
  Mix_AllocateChannels(count);
  mixer->_channels.resize(static_cast<size_t>(count));
  return mixer;
}

SdlAudioMixer::SdlAudioMixer(std::string folder, int frequency, int deviceChannels, int frameBytes)
    : _folder(std::move(folder)), _frequency(frequency), _deviceChannels(deviceChannels), _frameBytes(frameBytes) {}

SdlAudioMixer::~SdlAudioMixer() {
  // Playback ends before the views and clips are freed, because the mixer thread reads straight
  // from their buffers.
  Mix_HaltChannel(-1);
  _channels.clear();
  for (auto& [name, clip] : _clips) Mix_FreeChunk(clip.chunk);
  _clips.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_open = false;
}

bool SdlAudioMixer::LoadClip(const std::string& name) {
  std::string problem;
  if (Load(name, &problem)) return true;
  // Keeps the first failure; later ones return false without replacing it.
  if (_problem.empty()) _problem = problem;
  return false;
}

// Reports through *problem and records nothing itself; LoadClip and ChunkFor decide what to keep
// or print.
bool SdlAudioMixer::Load(const std::string& name, std::string* problem) {
  if (HasClip(name)) return true;
  if (!IsSafeClipName(name)) {
    *problem = "Cannot load audio clip \"" + name + "\": the name is not a plain relative path";
    return false;
  }
  const std::string path = ClipFile(_folder, name);
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (!file) {
    *problem = LoadProblem(name, path, SDL_GetError());
    return false;
  }
  // The file is closed here, not by the loader: it leaks the file of an unrecognised format.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
  SDL_RWclose(file);
  if (!chunk) {
    *problem = LoadProblem(name, path, Mix_GetError());
    return false;
  }
  // The entry is made after a successful load, so HasClip is never true for a clip without
  // samples.
  _clips[name].chunk = chunk;
  return true;
}

// Null means the source is to be silent. Loaded clips are looked up before the failed names, so a
// clip that LoadClip brings in later does play.
Mix_Chunk* SdlAudioMixer::ChunkFor(const AudioSource& source) {
  if (!source.clip()) return nullptr;
  const std::string& name = source.clip()->name;
  auto it = _clips.find(name);
  if (it != _clips.end()) return it->second.chunk;
  // A name that failed here is not tried again, which avoids reading the disk and printing the
  // warning on each play.
  if (std::find(_warned.begin(), _warned.end(), name) != _warned.end()) return nullptr;
  std::string problem;
  if (Load(name, &problem)) return _clips[name].chunk;
  if (_problem.empty()) _problem = problem;
  _warned.push_back(name);
  if (_warnings) *_warnings << "Warning: " << problem << "; it plays silently\n";
  return nullptr;
}

// Tries a free channel, then one whose clip has ended, then adds eight. With 16 channels all
// playing it returns channel 16 and the table grows to 24.
int SdlAudioMixer::TakeChannel(int64_t owner) {
  int channel = -1;
  for (size_t i = 0; i < _channels.size() && channel < 0; ++i) {
    if (_channels[i].owner == 0) channel = static_cast<int>(i);
  }
  // A channel whose clip ended on its own is taken from its source; that source's later Stop
  // then finds no channel and leaves the new owner alone.
  for (size_t i = 0; i < _channels.size() && channel < 0; ++i) {
    if (!Mix_Playing(static_cast<int>(i))) channel = static_cast<int>(i);
  }
  if (channel < 0) {
    channel = static_cast<int>(_channels.size());
    Mix_AllocateChannels(channel + 8);
    // Growing moves the entries, but the views and rotated samples stay at their heap addresses,
    // so channels that are playing are not disturbed.
    _channels.resize(_channels.size() + 8);
  }
  // Removes the former owner from the id map; otherwise two sources would point at one channel.
  if (_channels[static_cast<size_t>(channel)].owner != 0) Release(channel);
  _channels[static_cast<size_t>(channel)].owner = owner;
  _channelOf[owner] = channel;
  return channel;
}

void SdlAudioMixer::Release(int channel) {
  // Halting comes first because the view and rotated samples freed below may still be playing.
  Mix_HaltChannel(channel);
  Channel& c = _channels[static_cast<size_t>(channel)];
  _channelOf.erase(c.owner);
  c.owner = 0;
  c.loop = false;
  c.view.reset();
  c.rotated.clear();
}

void SdlAudioMixer::ApplyVolume(int channel, const AudioSource& source) {
  // Volume 0.5 gives 64 of 128; values outside 0 to 1 are clamped on the next line.
  const int volume = source.mute() ? 0 : static_cast<int>(std::lround(source.volume() * MIX_MAX_VOLUME));
  Mix_Volume(channel, std::clamp(volume, 0, MIX_MAX_VOLUME));
}

void SdlAudioMixer::Start(int channel, const AudioSource& source, Mix_Chunk* chunk) {
  Mix_HaltChannel(channel);  // after this the mixer no longer reads the channel's old view
  Channel& c = _channels[static_cast<size_t>(channel)];
  c.view.reset();
  c.rotated.clear();
  c.loop = source.loop();
  // alen counts bytes, so this turns it into whole frames.
  const Uint32 frames = chunk->alen / static_cast<Uint32>(_frameBytes);
  const double at = std::isfinite(source.time()) ? std::max(0.0f, source.time()) : 0.0;
  // At 44100 Hz, 1.5 seconds is frame 66150. The cap at the clip's length is applied before
  // narrowing to 32 bits.
  Uint32 offsetFrames = static_cast<Uint32>(std::min<double>(std::llround(at * _frequency), frames));
  if (offsetFrames >= frames && c.loop) offsetFrames = 0;
  // An empty clip also leaves here, looping or not. The source keeps its channel, which
  // TakeChannel may reuse as ended.
  if (offsetFrames >= frames) return;  // past the end of a clip that does not loop: nothing to hear
  Mix_Chunk* play = chunk;
  if (offsetFrames > 0) {
    const Uint32 offset = offsetFrames * static_cast<Uint32>(_frameBytes);
    c.view = std::make_unique<Mix_Chunk>();
    // Marks the samples as not owned by this chunk; they belong to the clip or to c.rotated.
    c.view->allocated = 0;
    c.view->volume = MIX_MAX_VOLUME;
    if (c.loop) {
      // Looping from the middle: the clip rotated to start there loops as the whole clip does.
      c.rotated.resize(chunk->alen);
      // With 40 bytes and an offset of 12, bytes 12 to 39 come first and bytes 0 to 11 follow
      // them.
      std::memcpy(c.rotated.data(), chunk->abuf + offset, chunk->alen - offset);
      std::memcpy(c.rotated.data() + (chunk->alen - offset), chunk->abuf, offset);
      c.view->abuf = c.rotated.data();
      c.view->alen = chunk->alen;
    } else {
      // Shares the clip's memory, which stays valid because clips are freed only in the
      // destructor.
      c.view->abuf = chunk->abuf + offset;
      c.view->alen = chunk->alen - offset;
    }
    play = c.view.get();
  }
  // Set before playing, so the first samples do not use the volume of the channel's last source.
  ApplyVolume(channel, source);
  if (Mix_PlayChannel(channel, play, c.loop ? -1 : 0) < 0 && _warnings) {
    *_warnings << "Warning: audio clip \"" << source.clip()->name << "\" did not play: " << Mix_GetError() << "\n";
  }
}

void SdlAudioMixer::Play(const AudioSource& source) {
  Mix_Chunk* chunk = ChunkFor(source);
  const int64_t id = source.GetInstanceID();
  auto it = _channelOf.find(id);
  if (!chunk) {
    // The source's earlier sound must not go on when its new clip cannot play.
    if (it != _channelOf.end()) Release(it->second);
    return;
  }
  // Playing again restarts the source on the channel it already has.
  const int channel = it != _channelOf.end() ? it->second : TakeChannel(id);
  Start(channel, source, chunk);
}

void SdlAudioMixer::Stop(const AudioSource& source) {
  auto it = _channelOf.find(source.GetInstanceID());
  if (it != _channelOf.end()) Release(it->second);
}

void SdlAudioMixer::Update(const AudioSource& source) {
  auto it = _channelOf.find(source.GetInstanceID());
  if (it == _channelOf.end()) return;
  const int channel = it->second;
  ApplyVolume(channel, source);
  // Start stores the new loop flag, so the restart happens once per change.
  if (source.loop() != _channels[static_cast<size_t>(channel)].loop) {
    // A channel's loop count is fixed once it plays: restart it where the source is.
    if (Mix_Chunk* chunk = ChunkFor(source)) Start(channel, source, chunk);
  }
}

int SdlAudioMixer::ChannelOf(const AudioSource& source) const {
  auto it = _channelOf.find(source.GetInstanceID());
  // A source whose clip ended keeps its number until Stop or until another source takes the
  // channel.
  return it == _channelOf.end() ? -1 : it->second;
}

AudioStartup StartAudio(const AudioOptions& options, std::ostream& warnings) {
  AudioStartup startup;
  std::vector<std::string> names = options.clips;
  if (names.empty()) {
    try {
      names = ClipNamesOf();
    } catch (const std::exception& e) {
      // A problem set here makes both paths below skip the clips, but a mixer is still returned.
      startup.problem = std::string("Cannot read the audio clip list: ") + e.what();
    }
  }
  std::string error;
  std::unique_ptr<SdlAudioMixer> mixer = SdlAudioMixer::Open(options, &error);
  if (!mixer) {
    warnings << "Warning: no audio device (" << error << "); the game plays without sound\n";
    startup.silent = true;
    startup.mixer = std::make_shared<SilentAudioMixer>();
    // The clips are still checked, so a broken build fails the same way with or without speakers.
    const std::string folder = options.clipFolder.empty() ? DefaultClipFolder() : options.clipFolder;
    for (const std::string& name : names) {
      if (!startup.problem.empty()) break;
      if (!IsSafeClipName(name)) {
        startup.problem = "Cannot load audio clip \"" + name + "\": the name is not a plain relative path";
        break;
      }
      const std::string path = ClipFile(folder, name);
      SDL_AudioSpec spec;
      Uint8* buffer = nullptr;
      Uint32 length = 0;
      if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) {
        startup.problem = LoadProblem(name, path, SDL_GetError());
      } else {
        // Decoding was the whole test, so the samples are dropped at once.
        SDL_FreeWAV(buffer);
      }
    }
    return startup;
  }
  // The mixer keeps this pointer, so the stream must outlive it.
  mixer->SetWarnings(&warnings);
  if (startup.problem.empty()) {
    for (const std::string& name : names) {
      if (!mixer->LoadClip(name)) break;
    }
    startup.problem = mixer->Problem();
  }
  startup.mixer = std::move(mixer);
  return startup;
}

}  // namespace Window::Audio
