#pragma once
// The one way to parse JSON that comes from outside the program (remote configuration, backend
// text, stored records, data assets). nlohmann-json builds and prints trees recursively, so a text
// nested tens of thousands of levels deep overflows the stack; a text without a size cap can take
// all memory. Both bounds are checked before any tree is built.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Engine {

struct JsonLimits {
  size_t maxDepth = 256;               // nesting of objects and arrays
  size_t maxBytes = 16 * 1024 * 1024;  // length of the text
};

// A text that is not JSON, or lies past a bound. what() says which, in plain words.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace Json {
// The process's bounds (a setting; tests and the app may change them).
JsonLimits DefaultLimits();
void SetDefaultLimits(const JsonLimits& limits);

// Throws JsonError.
nlohmann::json Parse(std::string_view text, const JsonLimits& limits);
inline nlohmann::json Parse(std::string_view text) { return Parse(text, DefaultLimits()); }
// The same, keeping the members of each object in the text's order (for records whose order
// carries meaning), in one parse.
nlohmann::ordered_json ParseOrdered(std::string_view text, const JsonLimits& limits);
inline nlohmann::ordered_json ParseOrdered(std::string_view text) { return ParseOrdered(text, DefaultLimits()); }
// Reads a regular file of at most limits.maxBytes and parses it. Throws JsonError; a file that
// cannot be opened throws std::system_error.
nlohmann::json ParseFile(const std::string& path, const JsonLimits& limits);
}  // namespace Json

// Reads a whole regular file, refusing more than maxBytes and anything that is not a regular file
// (a FIFO or a device would block or never end). Throws std::runtime_error with a plain reason.
std::string ReadRegularFile(const std::string& path, size_t maxBytes);

}  // namespace Engine
