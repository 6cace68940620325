/*
 * Turns a type_info into a readable name by demangling it, or keeps the raw name if that fails.
 */
#include "engine/di/type_name.h"

#include <cxxabi.h>
#include <cctype>
#include <cstdlib>

namespace Engine::Di {

std::string TypeNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  // The demangled buffer is malloc'ed and ours to free; freeing null is harmless.
  std::free(demangled);
  // Noise in messages: our own namespace and anonymous ones.
  for (const std::string noise : {"(anonymous namespace)::", "Engine::"}) {
    size_t pos = 0;
    while ((pos = name.find(noise, pos)) != std::string::npos) {
      // "MyEngine::Foo" keeps its prefix, because a letter precedes the match.
      bool wholeWord = pos == 0 || !(std::isalnum(static_cast<unsigned char>(name[pos - 1])) || name[pos - 1] == '_');
      if (wholeWord)
        name.erase(pos, noise.size());
      else
        pos += noise.size();
    }
  }
  return name;
}

}  // namespace Engine::Di
