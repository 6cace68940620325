/*
 * Writes mono 16-bit PCM WAV files and reads 16-bit PCM ones with one or more channels. Numbers
 * pass through the small Put and Get helpers, which fix the byte order whatever the machine's own.
 * The writer builds the file in memory and saves it in one go; the reader loads it whole, then
 * walks its chunks until it has a format and the samples.
 */
#include "window/audio/wav.h"

#include <algorithm>
#include <fstream>

namespace Window::Audio {

namespace {

// Least significant byte first, as RIFF requires: 36 becomes 24 00 00 00 in hex.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast to unsigned char stops bytes above 127 from being sign-extended. Callers check that
  // four bytes exist.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
uint16_t GetU16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

}  // namespace

bool WriteWav(const std::string& path, int sampleRate, const std::vector<int16_t>& samples, std::string* error) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The size leaves out the first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the data
  // header make 36. Two samples give 40 in a 48-byte file.
  PutU32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, 1);  // mono
  PutU32(out, static_cast<uint32_t>(sampleRate));
  // Bytes per second, then bytes per frame and bits per sample: one channel of two bytes.
  PutU32(out, static_cast<uint32_t>(sampleRate) * 2);
  PutU16(out, 2);
  PutU16(out, 16);
  out += "data";
  PutU32(out, dataBytes);
  for (int16_t s : samples) PutU16(out, static_cast<uint16_t>(s));

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    if (error) *error = "cannot open " + path + " for writing";
    return false;
  }
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes the buffer, so the check below also catches a write that fails late.
  file.close();
  if (!file) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadWav(const std::string& path, WavData* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot open");
  file.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which becomes an empty buffer.
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, file.tellg())), '\0');
  file.seekg(0);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) return fail("cannot read");
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return fail("not a RIFF/WAVE file");
  }
  if (GetU32(bytes, 4) + 8 != bytes.size()) return fail("RIFF size does not match the file size");
  WavData wav;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = GetU32(bytes, at + 4);
    const size_t body = at + 8;
    // Compared with the bytes left, which avoids overflow in body + size.
    if (size > bytes.size() - body) return fail("chunk '" + id + "' runs past the end");
    if (id == "fmt ") {
      if (size < 16) return fail("short fmt chunk");
      if (GetU16(bytes, body) != 1) return fail("not PCM");
      wav.channels = GetU16(bytes, body + 2);
      wav.sampleRate = static_cast<int>(GetU32(bytes, body + 4));
      wav.bitsPerSample = GetU16(bytes, body + 14);
      if (wav.bitsPerSample != 16) return fail("not 16-bit");
      if (wav.channels < 1) return fail("no channels");
      haveFormat = true;
    } else if (id == "data") {
      // The channel count is needed to check for whole frames, so fmt must come first.
      if (!haveFormat) return fail("data before fmt");
      if (size % (2u * wav.channels) != 0) return fail("data is not whole frames");
      wav.samples.resize(size / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = static_cast<int16_t>(GetU16(bytes, body + 2 * i));
      }
      *out = std::move(wav);
      return true;
    }
    // Chunks start on even offsets, so a 5-byte chunk is followed by one pad byte. Unknown chunks
    // are skipped here too.
    at = body + size + (size & 1u);
  }
  return fail("no data chunk");
}

}  // namespace Window::Audio
