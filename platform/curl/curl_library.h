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
#include <type_traits>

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
  explicit Easy(const Library& library) : _library(&library), _handle(library.easyInit()) {}
  ~Easy() {
    if (_handle) _library->easyCleanup(_handle);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return _handle; }
  explicit operator bool() const { return _handle != nullptr; }

  // libcurl reads an option's value through C varargs as a long, a curl_off_t, a pointer or a
  // function, by the option: an int, a bool or a double would be read as garbage, so they do not
  // compile here.
  template <typename Value>
  CURLcode Set(CURLoption option, Value value) const {
    static_assert(std::is_pointer_v<Value> || std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t>,
                  "a libcurl option takes a long, a curl_off_t, a pointer or a function");
    return _library->easySetopt(_handle, option, value);
  }
  template <typename Value>
  CURLcode Get(CURLINFO info, Value* value) const {
    return _library->easyGetinfo(_handle, info, value);
  }
  CURLcode Perform() const { return _library->easyPerform(_handle); }

 private:
  const Library* _library;
  CURL* _handle;
};

}  // namespace Platform::Curl
