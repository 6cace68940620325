/*
 * Builds a small X.509 chain with OpenSSL, turns it into PEM text and moves that text to and from
 * a folder. Generation runs from fresh keys through NewCertificate to PEM strings, and the OpenSSL
 * objects are freed on the way out, so a TestCertificates holds plain text. ReadFrom goes the
 * other way, parsing the files to validate them and then returning the text as it was read.
 * Generating and writing report failure by throwing; a set that cannot be used comes back from
 * ReadFrom as an empty optional, which LoadOrCreate takes as the cue to generate.
 */
#include "tools/test_backend/test_certificates.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Tools {
namespace {

// The overload is picked by pointer type, so one stateless deleter serves each alias below.
// unique_ptr skips the call for null.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;
using BignumPtr = std::unique_ptr<BIGNUM, Free>;

// Draining the queue oldest first puts the root cause at the front of the message, and keeps these
// entries from turning up in a later failure's text.
[[noreturn]] void Fail(const std::string& what) {
  std::string detail;
  while (const unsigned long code = ERR_get_error()) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    detail += detail.empty() ? ": " : "; ";
    detail += text;
  }
  throw std::runtime_error("test certificates: " + what + detail);
}

// OpenSSL calls signal failure with 0 or a negative number, so both are rejected.
void Check(int result, const char* what) {
  if (result <= 0) Fail(what);
}

// P-256 keys: quick to make, and every TLS stack in use speaks ECDSA.
KeyPtr NewKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("key generation failed");
  return key;
}

void AddExtension(X509* cert, X509V3_CTX& context, int nid, const char* value) {
  ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension) Fail(std::string("extension ") + OBJ_nid2sn(nid));
  // X509_add_ext stores a copy, so the smart pointer still frees its own; -1 appends at the end.
  Check(X509_add_ext(cert, extension.get(), -1), "adding an extension");
}

struct Subject {
  const char* commonName;
  bool authority;
};

// issuer/issuerKey null: self-signed.
CertPtr NewCertificate(const Subject& subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                       std::chrono::seconds validity) {
  CertPtr cert(X509_new());
  if (!cert) Fail("X509_new");
  // The version field counts from zero: 2 means X.509 v3, which the extensions below require.
  Check(X509_set_version(cert.get(), 2), "version");

  // Random positive 127-bit serial: two runs never hand out the same one.
  BignumPtr serial(BN_new());
  if (!serial) Fail("BN_new");
  // 127 bits leave the top bit of a 16-byte integer clear, so the encoding needs no extra sign
  // byte.
  Check(BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial");
  if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) Fail("serial");

  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600)) Fail("notBefore");
  // Days and seconds are separate arguments, counted from now: 24 hours goes in as 0 days and
  // 86400 seconds.
  if (!X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, static_cast<long>(validity.count()), nullptr))
    Fail("notAfter");
  Check(X509_set_pubkey(cert.get(), key), "public key");

  // This pointer belongs to the certificate, so adding entries edits the certificate directly and
  // nothing is freed here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Cup Duel test backend"), -1, -1, 0),
        "subject");
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject.commonName),
                                   -1, -1, 0),
        "subject");
  // For a self-signed certificate the issuer is its own subject, so the subject name must be
  // complete before this point.
  X509* signer = issuer ? issuer : cert.get();
  Check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // "hash" is computed from the subject's public key and "keyid" is read from the signer, so the
  // key must be set before the extensions are made.
  X509V3_set_ctx(&context, signer, cert.get(), nullptr, nullptr, 0);
  AddExtension(cert.get(), context, NID_subject_key_identifier, "hash");
  if (subject.authority) {
    // pathlen:0 lets the root sign server certificates but no further authorities below it.
    AddExtension(cert.get(), context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), context, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // This copies the signer's key identifier and fails if there is none; the root got its own
    // from the "hash" extension above.
    AddExtension(cert.get(), context, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), context, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), context, NID_ext_key_usage, "serverAuth");
    // Clients match the host they dialled against these entries, so connecting by address needs
    // the IP entry as well as the DNS one.
    AddExtension(cert.get(), context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }

  // Signing comes last because the signature covers the fields set above. Success returns the
  // signature's size, not 1.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("signing");
  return cert;
}

std::string ReadBio(BIO* bio) {
  char* data = nullptr;
  // data points into the BIO's own buffer, so it is copied out before the caller frees the BIO.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string CertificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) Fail("BIO_new");
  Check(PEM_write_bio_X509(bio.get(), cert), "writing a certificate");
  return ReadBio(bio.get());
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) Fail("BIO_new");
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "writing a key");
  return ReadBio(bio.get());
}

BioPtr MemoryBio(const std::string& pem) {
  // The BIO reads the string in place without copying, so pem must outlive it.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) Fail("BIO_new_mem_buf");
  return bio;
}

// Returns null for text that does not parse and leaves the reason in OpenSSL's queue, which
// ReadFrom clears.
CertPtr ParseCertificate(const std::string& pem) {
  BioPtr bio = MemoryBio(pem);
  return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

KeyPtr ParseKey(const std::string& pem) {
  BioPtr bio = MemoryBio(pem);
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Owner-only from the first byte: the file is created 0600 and a pre-existing one is narrowed
// before anything is written. A symbolic link in its place is refused.
void WritePrivateFile(const std::filesystem::path& path, const std::string& contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
  // The mode given to open applies to a newly created file, so an existing one needs fchmod.
  // Errors are kept in a variable so that the descriptor is closed on failure too.
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  size_t written = 0;
  // write may take part of the data: if 600 of 1000 bytes went out, the next round sends 400 from
  // offset 600. A zero return becomes EIO, otherwise the loop could spin forever.
  while (error == 0 && written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else if (n == 0)
      error = EIO;
    else
      written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

// The root's private key is dropped on return, so no further certificate can be signed by this
// root.
TestCertificates TestCertificates::Generate(std::chrono::seconds validity) {
  KeyPtr rootKey = NewKey();
  CertPtr root = NewCertificate({"Cup Duel test root", true}, rootKey.get(), nullptr, nullptr, validity);
  KeyPtr serverKey = NewKey();
  CertPtr server = NewCertificate({"localhost", false}, serverKey.get(), root.get(), rootKey.get(), validity);
  return TestCertificates(CertificatePem(root.get()),
                          KeyCertificatePair{CertificatePem(server.get()), KeyPem(serverKey.get())});
}

KeyCertificatePair TestCertificates::GenerateUntrustedRoot(std::chrono::seconds validity) {
  KeyPtr key = NewKey();
  CertPtr root = NewCertificate({"Cup Duel untrusted root", true}, key.get(), nullptr, nullptr, validity);
  return KeyCertificatePair{CertificatePem(root.get()), KeyPem(key.get())};
}

void TestCertificates::WriteTo(const std::filesystem::path& folder) const {
  std::error_code error;
  // True means the folder was made just now; an existing folder keeps its mode. Both calls report
  // through the same error, checked once below.
  if (std::filesystem::create_directories(folder, error)) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
  }
  if (error) throw std::system_error(error, "cannot create " + folder.string());
  // A failure part-way can leave new files beside old ones; ReadFrom rejects such a mix because
  // the signature or the key no longer matches.
  WritePrivateFile(folder / RootFileName, _rootCertificatePem);
  WritePrivateFile(folder / ServerCertificateFileName, _server.certificatePem);
  WritePrivateFile(folder / ServerKeyFileName, _server.privateKeyPem);
}

std::optional<TestCertificates> TestCertificates::ReadFrom(const std::filesystem::path& folder,
                                                           std::chrono::seconds minimumRemaining) {
  const auto rootPem = ReadFile(folder / RootFileName);
  const auto serverPem = ReadFile(folder / ServerCertificateFileName);
  const auto keyPem = ReadFile(folder / ServerKeyFileName);
  if (!rootPem || !serverPem || !keyPem) return std::nullopt;

  const CertPtr root = ParseCertificate(*rootPem);
  const CertPtr server = ParseCertificate(*serverPem);
  const KeyPtr key = ParseKey(*keyPem);
  bool usable = root && server && key;
  if (usable) {
    EVP_PKEY* rootPublic = X509_get0_pubkey(root.get());
    usable = rootPublic && X509_verify(server.get(), rootPublic) == 1 &&
             X509_check_private_key(server.get(), key.get()) == 1;
  }
  if (usable) {
    // X509_cmp_time gives 1 for a later time, -1 for an equal or earlier one and 0 on error. At
    // 12:00 with one hour required, an expiry of 13:00:00 is refused and 13:00:01 accepted.
    std::time_t horizon = std::time(nullptr) + static_cast<std::time_t>(minimumRemaining.count());
    usable = X509_cmp_time(X509_get0_notAfter(server.get()), &horizon) > 0 &&
             X509_cmp_time(X509_get0_notAfter(root.get()), &horizon) > 0;
  }
  // Failed parsing leaves entries in this thread's queue, which Fail would otherwise attach to an
  // unrelated error.
  ERR_clear_error();
  if (!usable) return std::nullopt;
  return TestCertificates(*rootPem, KeyCertificatePair{*serverPem, *keyPem});
}

TestCertificates TestCertificates::LoadOrCreate(const std::filesystem::path& folder, std::chrono::seconds validity) {
  // ReadFrom's default of one hour applies, so a validity of an hour or less makes a new set on
  // each call. A usable set is kept whatever validity was asked for.
  if (auto existing = ReadFrom(folder)) return std::move(*existing);
  TestCertificates fresh = Generate(validity);
  fresh.WriteTo(folder);
  return fresh;
}

}  // namespace Tools
