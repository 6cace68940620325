#pragma once

// Throw-away TLS material for the local test backend: a root certificate authority and a server
// certificate for "localhost" and 127.0.0.1 signed by it. Made fresh for each test (or once per
// developer folder by the standalone backend); nothing of it is ever committed.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace Tools {

// A certificate and its private key, both PEM.
struct KeyCertificatePair {
  std::string certificatePem;
  std::string privateKeyPem;
};

class TestCertificates {
 public:
  static constexpr const char* RootFileName = "ca.pem";
  static constexpr const char* ServerCertificateFileName = "server.pem";
  static constexpr const char* ServerKeyFileName = "server.key";

  // A new root and a server certificate (DNS "localhost", IP 127.0.0.1) it signed. Both are
  // valid from an hour ago (tolerates a clock step) until now + validity.
  static TestCertificates Generate(std::chrono::seconds validity = std::chrono::hours(24));

  // A root of its own that signed none of Generate's certificates: a client that trusts only
  // it must refuse the backend. The key is there for tests that want to sign with it.
  static KeyCertificatePair GenerateUntrustedRoot(std::chrono::seconds validity = std::chrono::hours(24));

  // Writes ca.pem, server.pem and server.key into folder (made 0700 when missing), each file
  // mode 0600. Throws std::runtime_error on a write failure.
  void WriteTo(const std::filesystem::path& folder) const;

  // The set in folder, or nothing when a file is missing or unreadable, the server certificate
  // was not signed by the root, does not match its key, or expires within minimumRemaining.
  static std::optional<TestCertificates> ReadFrom(const std::filesystem::path& folder,
                                                  std::chrono::seconds minimumRemaining = std::chrono::hours(1));

  // ReadFrom(folder), or a new set written there when that yields nothing.
  static TestCertificates LoadOrCreate(const std::filesystem::path& folder, std::chrono::seconds validity);

  const std::string& RootCertificatePem() const { return _rootCertificatePem; }
  const std::string& ServerCertificatePem() const { return _server.certificatePem; }
  const std::string& ServerPrivateKeyPem() const { return _server.privateKeyPem; }

 private:
  TestCertificates(std::string rootCertificatePem, KeyCertificatePair server)
      : _rootCertificatePem(std::move(rootCertificatePem)), _server(std::move(server)) {}

  std::string _rootCertificatePem;
  KeyCertificatePair _server;
};

}  // namespace Tools
