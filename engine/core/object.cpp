#include "engine/core/object.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>

namespace Engine {

namespace {
std::atomic<int64_t> g_nextInstanceId{1};
}

Object::Object() : _instanceId(g_nextInstanceId.fetch_add(1)) {}

std::string SimpleTypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  // Drop template arguments, then namespaces.
  int depth = 0;
  std::string plain;
  for (char c : name) {
    if (c == '<') ++depth;
    if (depth == 0) plain += c;
    if (c == '>') --depth;
  }
  auto pos = plain.rfind("::");
  return pos == std::string::npos ? plain : plain.substr(pos + 2);
}

}  // namespace Engine
