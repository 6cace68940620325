/*
 * Encrypts and decrypts short byte strings with RSA key pairs, one pair per container name.
 * Encrypt and Decrypt both begin with Load, which takes the key from the in-memory map, else from
 * its PEM file, else generates a pair and writes it. Load and Delete change the map under one
 * mutex; the cipher work runs after that lock is released, on a shared_ptr that keeps the key
 * alive even if Delete drops it meanwhile.
 */
#include "framework/extensions/rsa_key_store.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/application.h"
#include "engine/core/log.h"

namespace Vennik::Extensions {

namespace fs = std::filesystem;

// Sole owner of the OpenSSL handle. EVP_PKEY_free accepts null, so a Key that Load abandons before
// filling it can still be destroyed.
struct RsaKeyStore::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

// The newest OpenSSL error as text (never key material), and the queue cleared.
std::string OpenSslError() {
  // Takes the earliest entry in this thread's queue and drops the rest, so a later failure does
  // not report a leftover from this one.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (!code) return "unknown error";
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// Two lowercase digits per byte, high half first: 0xA7 gives "a7". The 32-byte digest becomes 64
// characters.
std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw CryptographicError("Cannot hash the container name: " + OpenSslError());
  }
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string ErrnoText() { return std::strerror(errno); }

// An existing folder is accepted, but lstat does not follow a link, so a symbolic link at this
// path is refused even when it points to a directory.
void EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw CryptographicError("Cannot create the key folder " + folder.string() + ": " + ec.message());
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw CryptographicError("The key folder " + folder.string() + " is not a directory.");
  }
  // Compares only the nine permission bits and changes them only when they differ. A folder just
  // created with mode 0755 is narrowed here.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    throw CryptographicError("Cannot restrict the key folder " + folder.string() + ": " + ErrnoText());
  }
}

// Reads a key file that must be a regular file of ours; wider permissions are narrowed to 0600.
std::string ReadKeyFile(const fs::path& path) {
  // O_NOFOLLOW makes open fail when the file name is a symbolic link. The checks below use the
  // open descriptor rather than the path, so the file examined is the one read even if the path is
  // replaced in between.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw CryptographicError("Cannot open the key file " + path.string() + ": " + ErrnoText());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    throw CryptographicError("The key file " + path.string() + " is not a regular file owned by this user.");
  }
  // The mask selects the group and other bits: 0644 leaves 044 and is narrowed, 0600 leaves 0 and
  // passes.
  if ((st.st_mode & 077) != 0) {
    Engine::Debug::LogWarning("Key file " + path.filename().string() +
                              " was readable by others; restricting it to its owner.");
    ::fchmod(fd, 0600);
  }
  std::string data;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  // The buffer has held private key text. Unlike a plain memset, this call is not removed by the
  // optimiser.
  OPENSSL_cleanse(buf, sizeof buf);
  ::close(fd);
  // The loop ends with n at 0 for end of file and -1 for an error; after an error the part already
  // read is wiped before throwing.
  if (n < 0) {
    OPENSSL_cleanse(data.data(), data.size());
    throw CryptographicError("Cannot read the key file " + path.string());
  }
  return data;
}

// Returns a key the caller must free, or null when the text does not parse. The BIO reads pem's
// own memory without copying, so it is freed before that memory is wiped. The caller's string is
// zeroed on success and on failure.
EVP_PKEY* ParseKey(std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  OPENSSL_cleanse(pem.data(), pem.size());
  return pkey;
}

// Writes the new key under a temporary name and links it into place, so a reader never sees a
// partial file and two makers of one container agree on the first key written.
bool WriteKeyFile(const fs::path& path, EVP_PKEY* pkey) {
  // A secure-memory BIO clears its buffer when freed. The null cipher arguments write the PEM
  // without a passphrase, matching ParseKey, which supplies none.
  BIO* bio = BIO_new(BIO_s_secmem());
  if (!bio || PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    BIO_free(bio);
    throw CryptographicError("Cannot encode the new key: " + OpenSslError());
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so the BIO must stay alive until the write loop has
  // finished.
  long length = BIO_get_mem_data(bio, &data);
  unsigned char suffix[8];
  RAND_bytes(suffix, sizeof suffix);
  std::string tmpName = path.filename().string() + ".tmp";
  // One hex digit from the low four bits of each byte, eight in all. The temporary file sits in
  // the target's folder because a hard link cannot cross file systems.
  for (unsigned char b : suffix) tmpName += "0123456789abcdef"[b & 15];
  fs::path tmp = path.parent_path() / tmpName;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    BIO_free(bio);
    throw CryptographicError("Cannot create the key file " + tmp.string() + ": " + ErrnoText());
  }
  bool ok = true;
  // write may accept fewer bytes than asked, so each round continues from the count already
  // written.
  for (long written = 0; ok && written < length;) {
    ssize_t n = ::write(fd, data + written, static_cast<size_t>(length - written));
    if (n <= 0)
      ok = false;
    else
      written += n;
  }
  // The contents are flushed before the final name exists, so that name does not appear ahead of
  // its data after a crash.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  BIO_free(bio);
  if (!ok) {
    ::unlink(tmp.c_str());
    throw CryptographicError("Cannot write the key file " + tmp.string());
  }
  // link fails with EEXIST when the name is taken, where rename would replace the file. That is
  // what lets the first key win.
  bool linked = ::link(tmp.c_str(), path.c_str()) == 0;
  // Saved at once because the unlink that follows may overwrite errno.
  int linkErrno = errno;
  ::unlink(tmp.c_str());
  if (!linked && linkErrno != EEXIST) {
    errno = linkErrno;
    throw CryptographicError("Cannot store the key file " + path.string() + ": " + ErrnoText());
  }
  if (linked) {
    // Flushing the folder makes the new name itself durable. This is best effort: the key is
    // already in place if it fails.
    int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  // False means another maker's key holds the name, and the caller must discard its own.
  return linked;
}

}  // namespace

RsaKeyStore::RsaKeyStore(fs::path folder) : _folder(std::move(folder)) {}
RsaKeyStore::~RsaKeyStore() = default;

fs::path RsaKeyStore::DefaultFolder() {
  const std::string& data = Engine::Application::persistentDataPath();
  if (data.empty()) throw CryptographicError("The application has no data folder for its key store.");
  return fs::path(data) / "keys";
}

// A changed data folder replaces the store and ends the previous one, so get the reference anew
// for each use instead of keeping it.
RsaKeyStore& RsaKeyStore::Default() {
  static std::mutex mutex;
  static std::unique_ptr<RsaKeyStore> store;
  fs::path folder = DefaultFolder();
  std::lock_guard<std::mutex> lock(mutex);
  if (!store || store->folder() != folder) store = std::make_unique<RsaKeyStore>(folder);
  return *store;
}

fs::path RsaKeyStore::KeyFilePath(std::string_view containerName) const {
  return _folder / (Sha256Hex(containerName) + ".pem");
}

// Looks only at the disk, not at the map. The error_code overload turns a missing folder into
// false instead of an exception.
bool RsaKeyStore::Contains(std::string_view containerName) const {
  std::error_code ec;
  return fs::is_regular_file(KeyFilePath(containerName), ec);
}

// Map entry and file go under one lock, so a Load in this store cannot run between the two steps.
// The next use of the name makes a different pair, which cannot decrypt earlier data.
void RsaKeyStore::Delete(std::string_view containerName) {
  std::lock_guard<std::mutex> lock(_mutex);
  _keys.erase(std::string(containerName));
  std::error_code ec;
  fs::remove(KeyFilePath(containerName), ec);
}

// The lock is held through key generation, so two threads asking for the same new container
// receive the same key.
std::shared_ptr<RsaKeyStore::Key> RsaKeyStore::Load(std::string_view containerName) {
  std::lock_guard<std::mutex> lock(_mutex);
  std::string name(containerName);
  if (auto it = _keys.find(name); it != _keys.end()) return it->second;
  EnsureFolder(_folder);
  fs::path path = KeyFilePath(containerName);
  auto key = std::make_shared<Key>();
  std::error_code ec;
  // If the file appears after this check, WriteKeyFile returns false and the stored key is read
  // below.
  if (!fs::exists(path, ec)) {
    EVP_PKEY* fresh = EVP_RSA_gen(kKeyBits);
    if (!fresh) throw CryptographicError("Cannot make an RSA key: " + OpenSslError());
    bool stored = false;
    // fresh is a raw handle until key takes it over, so every other way out has to free it.
    try {
      stored = WriteKeyFile(path, fresh);
    } catch (...) {
      EVP_PKEY_free(fresh);
      throw;
    }
    if (stored) {
      key->pkey = fresh;
    } else {
      EVP_PKEY_free(fresh);  // another maker stored its key first: use that one
    }
  }
  if (!key->pkey) {
    std::string pem = ReadKeyFile(path);
    key->pkey = ParseKey(pem);
    if (!key->pkey) throw CryptographicError("The key file " + path.string() + " holds no readable key.");
  }
  // Reached only with a usable key; a failed load leaves no entry, and the next call tries again.
  _keys.emplace(name, key);
  return key;
}

std::vector<uint8_t> RsaKeyStore::Encrypt(std::string_view containerName, const std::vector<uint8_t>& plain) {
  auto key = Load(containerName);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
  std::vector<uint8_t> out;
  size_t length = 0;
  // With a null output the call only reports the size needed, 256 bytes for a 2048-bit key. The
  // real encryption follows in the block below.
  bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
            EVP_PKEY_encrypt(ctx, nullptr, &length, plain.data(), plain.size()) == 1;
  if (ok) {
    out.resize(length);
    ok = EVP_PKEY_encrypt(ctx, out.data(), &length, plain.data(), plain.size()) == 1;
    out.resize(length);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok)
    throw CryptographicError("The text could not be encrypted (" + std::to_string(plain.size()) +
                             " bytes): " + OpenSslError());
  return out;
}

// An unknown container gets a fresh pair from Load, so the attempt then fails here rather than
// reporting a missing key.
std::vector<uint8_t> RsaKeyStore::Decrypt(std::string_view containerName, const std::vector<uint8_t>& cipher) {
  auto key = Load(containerName);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->pkey, nullptr);
  std::vector<uint8_t> out;
  size_t length = 0;
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
            EVP_PKEY_decrypt(ctx, nullptr, &length, cipher.data(), cipher.size()) == 1;
  if (ok) {
    out.resize(length);
    ok = EVP_PKEY_decrypt(ctx, out.data(), &length, cipher.data(), cipher.size()) == 1;
    // The first call gave an upper bound; the second sets the true plaintext length, and the
    // buffer is cut to it.
    out.resize(ok ? length : 0);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) {
    // Every failure gives the same message and the OpenSSL reason is dropped, so callers cannot
    // tell a padding error from a wrong length.
    ERR_clear_error();
    throw CryptographicError("The data could not be decrypted.");
  }
  return out;
}

}  // namespace Vennik::Extensions
