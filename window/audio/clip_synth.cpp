/*
 * Turns a clip name and a length into 16-bit samples, choosing a voice by words in the name and
 * mixing tones and noise in a buffer of doubles. SynthesizeClip sizes the buffer, lets one voice
 * function fill it, then scales it to a fixed peak, so within a voice only the balance between
 * layers matters, not the absolute level. Every voice but Throw builds its sound with AddTone,
 * which adds to what is already there. The random numbers come from a single generator seeded with
 * the name, so changing the order or number of draws changes the sound. The last functions check
 * names and build file paths.
 */
#include "window/audio/clip_synth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

namespace Window::Audio {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Keeps letters and digits only, in lower case: "Sfx/Cup_Hit" becomes "sfxcuphit". The loop uses
// unsigned char because isalnum and tolower are undefined for negative values.
std::string Folded(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

// Deterministic noise: the same clip name always gives the same file.
class Noise {
 public:
  explicit Noise(const std::string& seed) {
    uint32_t h = 2166136261u;
    for (unsigned char c : seed) h = (h ^ c) * 16777619u;
    // The shifts and xors in Next() would keep a zero state at zero forever, so a zero hash is
    // replaced by 1.
    _state = h ? h : 1u;
  }
  double Next() {  // -1..1
    _state ^= _state << 13;
    _state ^= _state >> 17;
    _state ^= _state << 5;
    // The state runs from 1 to 2^32 - 1, so the result lies strictly between -1 and 1; a state of
    // 2^31 gives 0.
    return static_cast<double>(_state) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t _state;
};

double OnePoleCoefficient(double cutoff, int sampleRate) { return 1.0 - std::exp(-kTwoPi * cutoff / sampleRate); }

// Linear attack, exponential decay with time constant tau.
double Pluck(double t, double attack, double tau) {
  // Both branches below give 1 at t == attack, so the envelope has no jump. An attack of 0 never
  // reaches the division, as t < 0 has already returned.
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

// A soft square: the first odd harmonics only, so nothing aliases.
double SoftSquare(double phase) { return std::sin(phase) + std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 5.0; }

// A tone whose frequency follows freq(t); the phase is integrated so sweeps stay smooth.
template <typename Freq, typename Wave, typename Envelope>
void AddTone(std::vector<double>& out, int sampleRate, size_t from, size_t to, Freq freq, Wave wave, Envelope env) {
  double phase = 0.0;
  // Callers may pass an end past the buffer. When from is not below to, nothing is written and
  // none of the callbacks run.
  to = std::min(to, out.size());
  for (size_t i = from; i < to; ++i) {
    // Time restarts at 0 for each tone, so freq and env are written relative to the note and not
    // to the clip.
    const double t = static_cast<double>(i - from) / sampleRate;
    out[i] += wave(phase) * env(t);
    // Wrapping at one turn keeps the phase small and precise. It is inaudible only for waves that
    // repeat every 2 pi, so a wave may use whole multiples of the phase only.
    phase = std::fmod(phase + kTwoPi * freq(t) / sampleRate, kTwoPi);
  }
}

size_t At(double seconds, int sampleRate) { return SampleCount(std::max(0.0, seconds), sampleRate); }

void Throw(std::vector<double>& out, int sr, double len, Noise& noise) {
  double lo1 = 0.0, lo2 = 0.0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double u = static_cast<double>(i) / out.size();  // 0..1 through the clip
    const double swell = std::sin(std::numbers::pi * u);
    // The cutoff climbs from 250 Hz to 3750 Hz at mid-clip and falls back, so the weight is
    // recomputed for each sample. Two filters in a row cut the highs more steeply than one.
    const double a = OnePoleCoefficient(250.0 + 3500.0 * swell * swell, sr);
    lo1 += a * (noise.Next() - lo1);
    lo2 += a * (lo1 - lo2);
    out[i] = lo2 * std::pow(swell, 1.5);
  }
  (void)len;
}

void Bounce(std::vector<double>& out, int sr, double len, Noise& noise) {
  // The pitch starts at 220 Hz and sinks towards 90 Hz; after 0.3 of the clip it is near 138 Hz.
  // Sweep and decay both scale with len.
  AddTone(
      out, sr, 0, out.size(), [&](double t) { return 90.0 + 130.0 * std::exp(-t / (len * 0.3)); },
      [](double p) { return std::sin(p); }, [&](double t) { return Pluck(t, 0.003, len / 5.0); });
  // Noise marks the impact and fades out linearly. At 44100 Hz, 6 ms is 264.6 samples, rounded to
  // 265, so the last factor, for i = 264, is still just above 0.
  for (size_t i = 0; i < std::min(out.size(), At(0.006, sr)); ++i)
    out[i] += 0.3 * noise.Next() * (1.0 - i / (0.006 * sr));
}

void CupHit(std::vector<double>& out, int sr, double len, Noise& noise) {
  // Rises from 300 Hz towards 950 Hz, reaching about 711 Hz after 30 ms. The min() caps the decay
  // at 90 ms for clips over 0.36 s and shortens it for shorter ones.
  AddTone(
      out, sr, 0, out.size(), [](double t) { return 300.0 + 650.0 * (1.0 - std::exp(-t / 0.03)); },
      [](double p) { return std::sin(p); }, [&](double t) { return Pluck(t, 0.002, std::min(0.09, len / 4.0)); });
  AddTone(
      out, sr, 0, out.size(), [](double) { return 160.0; }, [](double p) { return 0.6 * std::sin(p); },
      [&](double t) { return Pluck(t, 0.002, std::min(0.15, len / 3.0)); });
  for (size_t i = 0; i < std::min(out.size(), At(0.004, sr)); ++i) out[i] += 0.4 * noise.Next();
}

void Coin(std::vector<double>& out, int sr, double len) {
  // The second blip starts at a quarter of the clip, at most 90 ms in. For a 0.4 s clip that is 90
  // ms, and the first blip ends at 72 ms, leaving an 18 ms gap.
  const double second = std::min(0.09, len * 0.25);
  const double firstEnd = second * 0.8;
  // At its end the decay is still at about 5% of the peak, so the extra min() factor pulls the
  // blip to zero over its last 4 ms.
  AddTone(
      out, sr, 0, At(firstEnd, sr), [](double) { return 987.77; }, SoftSquare,
      [&](double t) { return Pluck(t, 0.002, firstEnd / 3.0) * std::min(1.0, (firstEnd - t) / 0.004); });
  AddTone(
      out, sr, At(second, sr), out.size(), [](double) { return 1318.51; }, SoftSquare,
      [&](double t) { return Pluck(t, 0.002, (len - second) / 4.0); });
}

void Click(std::vector<double>& out, int sr, Noise& noise) {
  AddTone(
      out, sr, 0, out.size(), [](double) { return 1800.0; }, [](double p) { return std::sin(p); },
      [](double t) { return Pluck(t, 0.0005, 0.006); });
  double hi = 0.0;
  const size_t burst = std::min(out.size(), At(0.004, sr));
  for (size_t i = 0; i < burst; ++i) {
    const double x = noise.Next();
    // hi follows the slow part of the noise, and x - hi keeps the fast part, which gives the burst
    // its bright sound.
    hi += 0.5 * (x - hi);
    out[i] += 0.5 * (x - hi) * (1.0 - static_cast<double>(i) / burst);
  }
}

// Notes of equal length one after another; the last one rings to the end.
void Notes(std::vector<double>& out, int sr, const std::vector<double>& freqs, double glide) {
  const size_t n = out.size();
  for (size_t k = 0; k < freqs.size(); ++k) {
    // Bounds are taken from the whole length, so rounding leaves no gaps: 10 samples and 4 notes
    // give 0, 2, 5, 7, 10.
    const size_t from = n * k / freqs.size();
    const size_t to = k + 1 == freqs.size() ? n : n * (k + 1) / freqs.size();
    const double noteLen = static_cast<double>(to - from) / sr;
    const double f = freqs[k];
    // glide is in octaves per note: -0.15 lets 392 Hz sink to about 353 Hz, and 0 holds the pitch.
    AddTone(
        out, sr, from, to, [&](double t) { return f * std::pow(2.0, glide * t / noteLen); },
        [](double p) { return std::sin(p) + 0.25 * std::sin(2.0 * p); },
        [&](double t) { return Pluck(t, 0.005, noteLen / 2.5) * std::min(1.0, (noteLen - t) / 0.005); });
  }
}

void Music(std::vector<double>& out, int sr, double len, const std::string& folded, Noise& noise) {
  // Pentatonic over two octaves from C4.
  static constexpr std::array<double, 10> kScale = {261.63, 293.66, 329.63, 392.00, 440.00,
                                                    523.25, 587.33, 659.25, 783.99, 880.00};
  static constexpr std::array<double, 4> kBass = {130.81, 110.00, 87.31, 98.00};  // C A F G
  const bool brisk = folded.find("match") != std::string::npos;
  // The beat is a target that the note count then rounds: 10 s at 0.375 s is 26.67, so 27 notes of
  // about 0.37 s are played.
  const double beat = brisk ? 0.25 : 0.375;
  // Whole notes that fill the clip exactly, so the loop closes without a seam.
  const size_t count = std::max<size_t>(1, static_cast<size_t>(std::lround(len / beat)));
  std::array<int, 16> phrase{};
  int degree = 4;
  // A random walk over kScale from index 4: each step moves by -2 to 2 places and is clamped to
  // the array, so the indexing below stays in range.
  for (int& step : phrase) {
    degree =
        std::clamp(degree + static_cast<int>(std::lround(noise.Next() * 2.0)), 0, static_cast<int>(kScale.size()) - 1);
    step = degree;
  }
  const size_t n = out.size();
  for (size_t k = 0; k < count; ++k) {
    const size_t from = n * k / count;
    const size_t to = n * (k + 1) / count;
    const double noteLen = static_cast<double>(to - from) / sr;
    const double melody = kScale[static_cast<size_t>(phrase[k % phrase.size()])];
    // The bass moves on every 16 notes, the length of the phrase, and its cycle takes 64 notes.
    const double bass = kBass[(k / 16) % kBass.size()];
    const bool onBeat = k % 4 == 0;
    // Brings each note to zero over 10 ms. Music depends on this, because SynthesizeClip skips its
    // own end fade for this voice.
    auto fadeOut = [noteLen](double t) { return std::clamp((noteLen - t) / 0.01, 0.0, 1.0); };
    AddTone(
        out, sr, from, to, [&](double) { return melody; },
        [](double p) { return std::sin(p) + 0.3 * std::sin(2.0 * p); },
        [&](double t) { return 0.6 * Pluck(t, 0.008, noteLen / 2.0) * fadeOut(t); });
    AddTone(
        out, sr, from, to, [&](double) { return bass; }, [](double p) { return std::sin(p); },
        [&](double t) { return (onBeat ? 0.7 : 0.35) * Pluck(t, 0.01, noteLen) * fadeOut(t); });
  }
}

void Tone(std::vector<double>& out, int sr, double len) {
  AddTone(
      out, sr, 0, out.size(), [](double) { return 440.0; }, [](double p) { return std::sin(p); },
      [&](double t) {
        // The smallest of full level, a 10 ms rise and a 20 ms fall. In a clip under 30 ms the two
        // ramps cross before reaching 1.
        return std::min({1.0, t / 0.01, (len - t) / 0.02 + 0.0});
      });
}

}  // namespace

// The first match wins, so the order of the tests matters: "ButtonHit" is a CupHit because "hit"
// is tested before "button", and a name under "Music/" is Music whatever follows.
ClipVoice VoiceFor(const std::string& clipName) {
  const std::string n = Folded(clipName);
  auto has = [&](const char* word) { return n.find(word) != std::string::npos; };
  if (has("music") || has("loop")) return ClipVoice::Music;
  if (has("throw") || has("whoosh")) return ClipVoice::Throw;
  if (has("bounce")) return ClipVoice::Bounce;
  if (has("cuphit") || has("plop") || has("hit")) return ClipVoice::CupHit;
  if (has("coin")) return ClipVoice::Coin;
  if (has("button") || has("click")) return ClipVoice::Click;
  if (has("win")) return ClipVoice::Win;
  if (has("lose") || has("lost")) return ClipVoice::Lose;
  return ClipVoice::Tone;
}

size_t SampleCount(double seconds, int sampleRate) {
  // Keeps NaN, infinity and negative lengths away from llround and the cast to an unsigned type. A
  // tiny positive length can still round to 0 samples.
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  return static_cast<size_t>(std::llround(seconds * sampleRate));
}

std::vector<int16_t> SynthesizeClip(const std::string& clipName, double seconds, int sampleRate) {
  std::vector<double> mix(SampleCount(seconds, sampleRate), 0.0);
  if (mix.empty()) return {};
  // Taken from the rounded sample count and not from seconds, so envelopes that use len end where
  // the buffer ends.
  const double len = static_cast<double>(mix.size()) / sampleRate;
  // Seeded with the raw name, not the folded one: names differing only in case share a voice but
  // get different noise.
  Noise noise(clipName);
  const ClipVoice voice = VoiceFor(clipName);
  switch (voice) {
    case ClipVoice::Music: Music(mix, sampleRate, len, Folded(clipName), noise); break;
    case ClipVoice::Throw: Throw(mix, sampleRate, len, noise); break;
    case ClipVoice::Bounce: Bounce(mix, sampleRate, len, noise); break;
    case ClipVoice::CupHit: CupHit(mix, sampleRate, len, noise); break;
    case ClipVoice::Coin: Coin(mix, sampleRate, len); break;
    case ClipVoice::Click: Click(mix, sampleRate, noise); break;
    case ClipVoice::Win: Notes(mix, sampleRate, {523.25, 659.25, 783.99, 1046.50}, 0.0); break;
    case ClipVoice::Lose: Notes(mix, sampleRate, {392.00, 329.63, 261.63}, -0.15); break;
    case ClipVoice::Tone: Tone(mix, sampleRate, len); break;
  }
  if (voice != ClipVoice::Music) {
    // A few milliseconds of fade at the end so a cut-off tail never clicks.
    const size_t fade = std::min(mix.size(), static_cast<size_t>(sampleRate / 250));
    // Runs backwards from the last sample, which is multiplied by 0. At 44100 Hz the fade covers
    // 176 samples.
    for (size_t i = 0; i < fade; ++i) mix[mix.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
  double peak = 0.0;
  for (double x : mix) peak = std::max(peak, std::fabs(x));
  const double target = voice == ClipVoice::Music ? 0.5 : 0.7;
  // Scales the loudest sample to the target: 0.7 gives about 22937 of 32767. A silent mix gets
  // gain 0, which avoids dividing by zero.
  const double gain = peak > 0.0 ? target / peak : 0.0;
  std::vector<int16_t> out(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) {
    out[i] = static_cast<int16_t>(std::clamp(std::lround(mix[i] * gain * 32767.0), -32767L, 32767L));
  }
  return out;
}

bool IsSafeClipName(const std::string& clipName) {
  if (clipName.empty() || clipName.front() == '/' || clipName.back() == '/') return false;
  size_t start = 0;
  // For "Sfx/Coin" the segments start at 0 and 4, then start becomes 9, past the size of 8, and
  // the loop ends. A double slash yields an empty segment and is refused.
  while (start <= clipName.size()) {
    size_t end = clipName.find('/', start);
    if (end == std::string::npos) end = clipName.size();
    const std::string segment = clipName.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    start = end + 1;
  }
  // Reading bytes as unsigned keeps those of non-ASCII letters above 0x20, so only real control
  // characters fail that test.
  for (unsigned char c : clipName) {
    if (c == '\\' || c == ':' || c < 0x20) return false;
  }
  return true;
}

// Joins the text without any check, so a name should pass IsSafeClipName first. Slashes in it
// become subfolders.
std::string ClipFile(const std::string& folder, const std::string& clipName) {
  return folder + "/" + clipName + ".wav";
}

}  // namespace Window::Audio
