/*
 * Makes a uniquely named folder in the constructor and deletes its whole tree in the destructor.
 */
#include "tools/test_backend/temporary_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace Tools {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cupduel-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw std::system_error(errno, std::generic_category(), "cannot make a folder from " + pattern);
  _path = buffer.data();
}

TemporaryFolder::~TemporaryFolder() {
  // With an error_code a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

}  // namespace Tools
