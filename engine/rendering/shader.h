#pragma once
// Shader property ids: one small integer per property name for the life of the process, so
// materials and override blocks can be addressed without string compares.

#include <string>
#include <string_view>

namespace Engine {

class Shader {
 public:
  // The same name always gives the same id within a process; different names never share one.
  // Ids start at 1 and are handed out in order of first use (not stable across runs).
  static int PropertyToID(std::string_view name);
  // Empty for an id never handed out.
  static std::string PropertyName(int id);
};

}  // namespace Engine
