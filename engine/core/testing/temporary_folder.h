#pragma once
// Test support: a private folder (0700) under the system's temporary directory, removed with
// everything in it when the object goes away.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Engine::Testing {

class TemporaryFolder {
 public:
  // The folder's name starts with `prefix`.
  explicit TemporaryFolder(const std::string& prefix = "cupduel") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
      throw std::system_error(errno, std::generic_category(), "cannot make a folder from " + pattern);
    _path = buffer.data();
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  std::string operator/(const std::string& name) const { return (_path / name).string(); }

 private:
  std::filesystem::path _path;
};

}  // namespace Engine::Testing
