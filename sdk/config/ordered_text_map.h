#pragma once
// A text-to-text map that keeps its insertion order, as the configuration's dictionaries do.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orv::Internal::GameConfig {

class OrderedTextMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds a new key; false (and nothing changed) when the key is present already.
  bool Add(const std::string& key, const std::string& value) {
    if (_index.count(key)) return false;
    _index.emplace(key, _entries.size());
    _entries.emplace_back(key, value);
    return true;
  }
  // Replaces the value of a present key (keeping its place), or adds it at the end.
  void Set(const std::string& key, const std::string& value) {
    auto it = _index.find(key);
    if (it == _index.end()) {
      Add(key, value);
    } else {
      _entries[it->second].second = value;
    }
  }
  const std::string* Find(const std::string& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : &_entries[it->second].second;
  }
  bool Contains(const std::string& key) const { return _index.count(key) > 0; }
  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return _entries.end(); }

 private:
  std::vector<Entry> _entries;
  std::unordered_map<std::string, size_t> _index;
};

}  // namespace Orv::Internal::GameConfig
