#pragma once
// The ids of the latest events the transport has seen this session, at most `capacity`: enough to
// drop an event handed over twice, without growing for the life of the process. An id that has
// left is still caught while its event is stored; beyond that the service drops repeats by id.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

namespace Orv::Analytics {

class RecentIds {
 public:
  explicit RecentIds(size_t capacity) : _capacity(capacity > 0 ? capacity : 1) {}

  // True when the id was not among the recent ones; the oldest leaves when full.
  bool Insert(const std::string& id) {
    if (!_ids.insert(id).second) return false;
    _order.push_back(id);
    if (_order.size() > _capacity) {
      _ids.erase(_order.front());
      _order.pop_front();
    }
    return true;
  }
  bool Contains(const std::string& id) const { return _ids.count(id) > 0; }
  size_t Size() const { return _order.size(); }
  void Clear() {
    _ids.clear();
    _order.clear();
  }

 private:
  size_t _capacity;
  std::unordered_set<std::string> _ids;
  std::deque<std::string> _order;
};

}  // namespace Orv::Analytics
