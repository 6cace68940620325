/*
 * Hands out process-wide instance ids and turns mangled type names into short, cached ones.
 */
#include "engine/core/object.h"

#include <cxxabi.h>
#include <atomic>
#include <cstdlib>
#include <typeindex>
#include <unordered_map>

namespace Engine {

namespace {
std::atomic<int64_t> g_nextInstanceId{1};
}

Object::Object() : _instanceId(g_nextInstanceId.fetch_add(1)) {}

namespace {
std::string ComputeSimpleTypeName(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  // The demangler allocates with malloc; name already holds a copy, and free accepts null.
  std::free(demangled);
  // Drop template arguments, then namespaces.
  int depth = 0;
  std::string plain;
  for (char c : name) {
    // Depth rises before the append and falls after it, so both brackets and whatever lies between
    // them are dropped, nested ones included.
    if (c == '<') ++depth;
    if (depth == 0) plain += c;
    if (c == '>') --depth;
  }
  auto pos = plain.rfind("::");
  return pos == std::string::npos ? plain : plain.substr(pos + 2);
}
}  // namespace

const std::string& SimpleTypeName(std::type_index type) {
  // Demangling is costly and the answer never changes; one table per thread needs no lock.
  thread_local std::unordered_map<std::type_index, std::string> names;
  auto it = names.find(type);
  // Map nodes do not move on a rehash, so returned references stay valid until the calling thread
  // ends.
  if (it == names.end()) it = names.emplace(type, ComputeSimpleTypeName(type.name())).first;
  return it->second;
}

const std::string& SimpleTypeName(const std::type_info& type) { return SimpleTypeName(std::type_index(type)); }

}  // namespace Engine
