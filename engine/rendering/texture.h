#pragma once
// A texture as data: what a renderer would sample, named so a front end can find its pixels.

#include <string>

namespace Engine {

class Texture {
 public:
  explicit Texture(std::string name = "", int width = 0, int height = 0)
      : _name(std::move(name)), _width(width), _height(height) {}
  const std::string& name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  int width() const { return _width; }
  int height() const { return _height; }

 private:
  std::string _name;
  int _width;
  int _height;
};

}  // namespace Engine
