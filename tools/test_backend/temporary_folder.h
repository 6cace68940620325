#pragma once

// A private folder (0700) under the system's temporary directory, removed with everything in it
// when the object goes away. Tests put their generated certificates there.

#include <filesystem>

namespace Tools {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

}  // namespace Tools
