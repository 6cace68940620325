/*
 * Turns strings into GL textures through SDL_ttf and keeps them in a map keyed by text, asked
 * size, box and alignment. Get answers from that map, or has Render draw the text at falling sizes
 * until it fits. EndFrame moves the frame counter that Get stamps entries with, and drops those
 * idle too long. Fonts are opened once per pixel size and stay open until the destructor. The GL
 * context must be current in Get, EndFrame and the destructor.
 */
#include "window/gl/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace Frontend {

namespace {
// Texts not drawn for this many frames give their texture back.
constexpr uint64_t kIdleFrames = 120;
// A text that does not fit its box is shrunk down to this share of its size, no further.
constexpr float kSmallestShare = 0.45f;
constexpr int kSmallestPixels = 6;
}  // namespace

// Opening size 32 is a probe of the font file. When it fails, _problem stays set and Get answers
// null for every text.
TextCache::TextCache(std::string fontFile) : _fontFile(std::move(fontFile)) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    _problem = std::string("the font renderer did not start: ") + TTF_GetError();
    return;
  }
  if (!Font(32)) _problem = "the font " + _fontFile + " did not load: " + TTF_GetError();
}

TextCache::~TextCache() {
  for (auto& [key, entry] : _entries)
    if (entry.image.texture) glDeleteTextures(1, &entry.image.texture);
  // Fonts must be closed before TTF_Quit shuts the library down.
  for (auto& [size, font] : _fonts)
    if (font) TTF_CloseFont(static_cast<TTF_Font*>(font));
  if (TTF_WasInit()) TTF_Quit();
}

void* TextCache::Font(int pixelSize) {
  auto it = _fonts.find(pixelSize);
  if (it != _fonts.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(_fontFile.c_str(), pixelSize);
  // A failed open is stored as null too, so the file is tried once per size.
  _fonts[pixelSize] = font;
  return font;
}

bool TextCache::Render(const std::string& text, int pixelSize, int wrap, int align, TextImage& out) {
  auto* font = static_cast<TTF_Font*>(Font(pixelSize));
  if (!font) return false;
  TTF_SetFontWrappedAlign(font, align == 1   ? TTF_WRAPPED_ALIGN_CENTER
                                : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                             : TTF_WRAPPED_ALIGN_LEFT);
  SDL_Surface* raw = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(std::max(0, wrap)));
  if (!raw) return false;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!rgba) return false;
  // Nothing in out changes before both surfaces exist, so a failed call leaves the earlier picture
  // whole.
  if (out.texture) glDeleteTextures(1, &out.texture);
  glGenTextures(1, &out.texture);
  glBindTexture(GL_TEXTURE_2D, out.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Surface rows may be padded, so GL is told the stride in pixels: pitch over 4 bytes. It is
  // context state, hence the reset to 0 after the upload.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  out.width = rgba->w;
  out.height = rgba->h;
  out.pixelSize = pixelSize;
  SDL_FreeSurface(rgba);
  return true;
}

// The pointer stays good until EndFrame drops the entry, as map nodes do not move. A text that
// failed to render is stored without a texture and is not tried again while it is still asked for.
const TextImage* TextCache::Get(const std::string& text, int pixelSize, int boxWidth, int boxHeight, int align) {
  if (text.empty() || pixelSize <= 0 || !_problem.empty()) return nullptr;
  Key key{text, pixelSize, boxWidth, boxHeight, align};
  auto it = _entries.find(key);
  if (it != _entries.end()) {
    it->second.lastUsed = _frame;
    return it->second.image.texture ? &it->second.image : nullptr;
  }
  Entry entry;
  entry.lastUsed = _frame;
  // For pixelSize 40 the floor is 18, and the sizes tried are 40, 36, 32, 28, 25, 22, 19 and 18.
  // The floor size is kept even if it does not fit.
  int floor = std::max(kSmallestPixels, static_cast<int>(std::lround(pixelSize * kSmallestShare)));
  for (int size = pixelSize;; size = std::max(floor, static_cast<int>(size * 0.9f))) {
    if (!Render(text, size, boxWidth, align, entry.image)) break;
    // A line's leading may reach a little past a box sized for it.
    bool fits = (boxWidth <= 0 || entry.image.width <= boxWidth + 1) &&
                (boxHeight <= 0 || entry.image.height <= boxHeight + size / 3);
    if (fits || size == floor) break;
  }
  auto& stored = _entries.emplace(std::move(key), entry).first->second;
  return stored.image.texture ? &stored.image : nullptr;
}

void TextCache::EndFrame() {
  ++_frame;
  for (auto it = _entries.begin(); it != _entries.end();) {
    // An entry goes at the 121st EndFrame after its last Get.
    if (_frame - it->second.lastUsed > kIdleFrames) {
      if (it->second.image.texture) glDeleteTextures(1, &it->second.image.texture);
      it = _entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace Frontend
