#pragma once
// A persistent store of RSA key pairs addressed by container name (OpenSSL). Each container's
// private key is one PEM file in the store's folder; the file is named after the SHA-256 of the
// container name, so no name can reach outside the folder. The folder is kept at mode 0700 and key
// files at 0600. A key is made on first use of a container and kept. Key material is never logged.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Vennik::Extensions {

class CryptographicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RsaKeyStore {
 public:
  static constexpr int kKeyBits = 2048;

  explicit RsaKeyStore(std::filesystem::path folder);
  ~RsaKeyStore();
  RsaKeyStore(const RsaKeyStore&) = delete;
  RsaKeyStore& operator=(const RsaKeyStore&) = delete;

  // "<Application::persistentDataPath()>/keys"; CryptographicError when the application has no
  // data folder.
  static std::filesystem::path DefaultFolder();
  // The store of the default folder (made again when the data folder changed).
  static RsaKeyStore& Default();

  const std::filesystem::path& folder() const { return _folder; }
  std::filesystem::path KeyFilePath(std::string_view containerName) const;
  bool Contains(std::string_view containerName) const;
  // Forgets the container's key and deletes its file.
  void Delete(std::string_view containerName);

  // OAEP padding. Plaintext up to 214 bytes with 2048-bit keys.
  std::vector<uint8_t> Encrypt(std::string_view containerName, const std::vector<uint8_t>& plain);
  std::vector<uint8_t> Decrypt(std::string_view containerName, const std::vector<uint8_t>& cipher);

 private:
  struct Key;
  std::shared_ptr<Key> Load(std::string_view containerName);

  std::filesystem::path _folder;
  std::mutex _mutex;
  std::map<std::string, std::shared_ptr<Key>> _keys;
};

}  // namespace Vennik::Extensions
