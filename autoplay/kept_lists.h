#pragma once
// The scripted player's lists over a long run: memory stays flat, the latest entries stay readable.

#include <cstddef>
#include <utility>
#include <vector>

namespace Core::Autoplay {

// Once a list holds twice `kept`, its oldest `kept` go: appending stays cheap and at least the
// latest `kept` are there.
template <class T>
void AppendKeepingLatest(std::vector<T>& list, T item, size_t kept) {
  if (list.size() >= 2 * kept) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept));
  list.push_back(std::move(item));
}

// Match records kept in memory; the totals count every match.
inline constexpr size_t kKeptRecords = 100;

}  // namespace Core::Autoplay
