#pragma once
// Texts rendered by SDL2_ttf into GL textures, kept while they are drawn: a text is laid out
// once per content, size, box and alignment, not once per frame.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace Frontend {

struct TextImage {
  unsigned texture = 0;       // white glyphs with coverage in alpha
  int width = 0, height = 0;  // drawable pixels
  int pixelSize = 0;          // the size it was rendered at (smaller than asked when shrunk to fit)
};

class TextCache {
 public:
  explicit TextCache(std::string fontFile);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // Empty when the font loaded.
  const std::string& problem() const { return _problem; }

  // The text at pixelSize, wrapped to boxWidth, lines aligned left (0), centred (1) or right (2);
  // when it needs more than the box it is rendered smaller until it fits (down to a floor).
  // Null for an empty text.
  const TextImage* Get(const std::string& text, int pixelSize, int boxWidth, int boxHeight, int align);
  // Frees textures not drawn for a while.
  void EndFrame();
  size_t size() const { return _entries.size(); }

 private:
  struct Entry {
    TextImage image;
    uint64_t lastUsed = 0;
  };
  using Key = std::tuple<std::string, int, int, int, int>;
  void* Font(int pixelSize);  // TTF_Font*
  bool Render(const std::string& text, int pixelSize, int wrap, int align, TextImage& out);

  std::string _fontFile;
  std::string _problem;
  std::map<int, void*> _fonts;
  std::map<Key, Entry> _entries;
  uint64_t _frame = 0;
};

}  // namespace Frontend
