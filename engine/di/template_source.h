#pragma once
// Where an instantiated object tree comes from: a registered template path or a factory.

#include <string>
#include <type_traits>

#include "engine/core/templates.h"

namespace Engine {

class TemplateSource {
 public:
  TemplateSource() = default;
  TemplateSource(std::string path) : _path(std::move(path)) {}
  TemplateSource(const char* path) : _path(path ? path : "") {}
  TemplateSource(TemplateFactory factory) : _factory(std::move(factory)) {}
  template <class F>
  requires(std::is_invocable_r_v<GameObject*, F&, Transform*> && !std::is_convertible_v<F, std::string> &&
           !std::is_same_v<std::decay_t<F>, TemplateFactory>) TemplateSource(F factory)
      : _factory(std::move(factory)) {}

  bool empty() const { return _path.empty() && !_factory; }
  // A fresh tree under parent; null (with an error line) when it cannot be built.
  GameObject* Build(Transform* parent) const;
  // The path, or "a template factory".
  std::string Describe() const;

 private:
  std::string _path;
  TemplateFactory _factory;
};

}  // namespace Engine
