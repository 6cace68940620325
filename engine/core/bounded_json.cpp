/*
 * Parses JSON under a depth and a size bound, and reads files under the same size bound. The file
 * path runs from ReadRegularFile through Parse to ParseBounded, which also serves the
 * order-keeping reader. Each stage turns its refusals into JsonError, while operating system
 * failures stay std::system_error. The default limits are process-wide state behind a mutex.
 */
#include "engine/core/bounded_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace Engine {

namespace {

// Guards g_limits, which is copied in and out whole, so a reader can't see one bound from before a
// change and the other from after it.
std::mutex g_limitsMutex;
JsonLimits g_limits;

// Carries the depth refusal out of the parser callback. ParseBounded catches it and throws a
// JsonError in its place.
struct TooDeep {};

// Closes the descriptor on every way out of ReadRegularFile, the throwing ones included. A
// negative value from a failed open is left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

JsonLimits Json::DefaultLimits() {
  std::lock_guard lock(g_limitsMutex);
  return g_limits;
}

void Json::SetDefaultLimits(const JsonLimits& limits) {
  std::lock_guard lock(g_limitsMutex);
  g_limits = limits;
}

namespace {
template <class Tree>
Tree ParseBounded(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes)
    throw JsonError("the text is " + std::to_string(text.size()) + " bytes, more than the " +
                    std::to_string(limits.maxBytes) + " allowed");
  // The callback sees each opening before its children are parsed, so a deep text stops early.
  const size_t maxDepth = limits.maxDepth;
  // The depth passed in counts the containers already open, so the outermost one arrives with 0.
  // With maxDepth 64 the 64th opening has depth 63 and passes; the 65th has depth 64 and throws.
  auto bound = [maxDepth](int depth, typename Tree::parse_event_t event, Tree&) {
    if ((event == Tree::parse_event_t::object_start || event == Tree::parse_event_t::array_start) &&
        static_cast<size_t>(depth) >= maxDepth)
      throw TooDeep{};
    // Returning false would make the parser drop the value without an error.
    return true;
  };
  try {
    return Tree::parse(text.begin(), text.end(), bound);
  } catch (const TooDeep&) {
    throw JsonError("the text nests deeper than " + std::to_string(maxDepth) + " levels");
  } catch (const nlohmann::json::parse_error& e) {
    throw JsonError(std::string("not valid JSON (") + e.what() + ")");
  }
}
}  // namespace

nlohmann::json Json::Parse(std::string_view text, const JsonLimits& limits) {
  return ParseBounded<nlohmann::json>(text, limits);
}

nlohmann::ordered_json Json::ParseOrdered(std::string_view text, const JsonLimits& limits) {
  return ParseBounded<nlohmann::ordered_json>(text, limits);
}

nlohmann::json Json::ParseFile(const std::string& path, const JsonLimits& limits) {
  std::string text;
  try {
    text = ReadRegularFile(path, limits.maxBytes);
  } catch (const std::system_error&) {
    // std::system_error derives from std::runtime_error, so without this earlier handler a missing
    // file would be reported as a JsonError.
    throw;
  } catch (const std::runtime_error& e) {
    throw JsonError(e.what());
  }
  return Parse(text, limits);
}

std::string ReadRegularFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throw std::system_error(errno, std::generic_category(), path);
  // The checks use the open descriptor rather than the path, so they describe the very file that
  // is read below even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + " is not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxBytes)
    throw std::runtime_error(path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                             std::to_string(maxBytes) + " allowed");
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by trying again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), path);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<size_t>(n) > maxBytes)
      throw std::runtime_error(path + " is more than the " + std::to_string(maxBytes) + " bytes allowed");
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace Engine
