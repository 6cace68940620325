#pragma once
// libcurl, opened the first time a request needs it. Most runs make no request (there is no
// default host), and a libcurl linked in would map it and the twenty-odd libraries it brings
// (TLS, Kerberos, LDAP, SSH, RTMP) at every start and unmap them at every exit.
//
//   const Platform::Curl::Library* curl = Platform::Curl::Load(&problem);
//   CURL* handle = curl ? curl->easyInit() : nullptr;
//
// The library's global set-up runs once, inside Load, before any handle exists (it is not safe to
// race with the first requests). It stays loaded for the life of the process.

#include <string>

#include <curl/curl.h>

namespace Platform::Curl {

struct Library {
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  CURLcode (*easyPerform)(CURL*);
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
  void (*easyCleanup)(CURL*);
  const char* (*easyStrerror)(CURLcode);
};

// The loaded and set-up library, or null with the reason in `problem` (every call after a failure
// fails the same way).
const Library* Load(std::string* problem = nullptr);

// A handle that cleans itself up through the library that made it.
class Easy {
 public:
  explicit Easy(const Library& library) : library_(&library), handle_(library.easyInit()) {}
  ~Easy() {
    if (handle_) library_->easyCleanup(handle_);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  const Library* library_;
  CURL* handle_;
};

}  // namespace Platform::Curl
