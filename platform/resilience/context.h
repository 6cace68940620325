#pragma once
// A named bag of entries that travels with one policy execution and reaches every hook.

#include <any>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Platform::Resilience {

// Entries are guarded: hooks on a worker thread may read them while the starter still holds the context.
class Context {
 public:
  explicit Context(std::string name = {}) : _name(std::move(name)) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const std::string& Name() const { return _name; }

  void Set(const std::string& key, std::any value) {
    std::lock_guard lock(_mutex);
    _entries[key] = std::move(value);
  }

  bool Contains(const std::string& key) const {
    std::lock_guard lock(_mutex);
    return _entries.count(key) != 0;
  }

  bool Remove(const std::string& key) {
    std::lock_guard lock(_mutex);
    return _entries.erase(key) != 0;
  }

  // A copy of the entry; empty when it is missing or holds another type.
  template <class T>
  std::optional<T> Get(const std::string& key) const {
    std::lock_guard lock(_mutex);
    auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    if (const T* value = std::any_cast<T>(&it->second)) return *value;
    return std::nullopt;
  }

 private:
  std::string _name;
  mutable std::mutex _mutex;
  std::map<std::string, std::any> _entries;
};

}  // namespace Platform::Resilience
