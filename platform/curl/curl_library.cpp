/*
 * Opens libcurl at run time and fills a table of function pointers for callers. Load() runs
 * LoadOnce() a single time and keeps its outcome, good or bad, in a static. LoadOnce() opens the
 * library, binds the symbols and then runs the global set-up; the first step that fails leaves its
 * reason in problem.
 */
#include "platform/curl/curl_library.h"

#include <dlfcn.h>

#include <mutex>

#ifndef CUPDUEL_LIBCURL_SONAME
#define CUPDUEL_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace Platform::Curl {

namespace {

struct Loaded {
  Library library{};
  std::string problem;
  bool ok = false;
};

// The slot's own type decides the cast, so its declaration must match the C function; dlsym cannot
// check that.
template <typename Function>
bool Bind(void* handle, const char* name, Function& slot, std::string& problem) {
  void* symbol = ::dlsym(handle, name);
  if (!symbol) {
    problem = std::string(CUPDUEL_LIBCURL_SONAME " has no ") + name;
    return false;
  }
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

Loaded LoadOnce() {
  Loaded loaded;
  void* handle = ::dlopen(CUPDUEL_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror may return null, and building a string from null is undefined.
    const char* why = ::dlerror();
    loaded.problem = std::string("libcurl could not be loaded: ") + (why ? why : CUPDUEL_LIBCURL_SONAME);
    return loaded;
  }
  Library& lib = loaded.library;
  CURLcode (*globalInit)(long) = nullptr;
  // The chain stops at the first missing symbol, so problem names that one.
  if (!Bind(handle, "curl_global_init", globalInit, loaded.problem) ||
      !Bind(handle, "curl_easy_init", lib.easyInit, loaded.problem) ||
      !Bind(handle, "curl_easy_setopt", lib.easySetopt, loaded.problem) ||
      !Bind(handle, "curl_easy_perform", lib.easyPerform, loaded.problem) ||
      !Bind(handle, "curl_easy_getinfo", lib.easyGetinfo, loaded.problem) ||
      !Bind(handle, "curl_easy_cleanup", lib.easyCleanup, loaded.problem) ||
      !Bind(handle, "curl_easy_strerror", lib.easyStrerror, loaded.problem))
    return loaded;
  if (CURLcode code = globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    loaded.problem = std::string("libcurl could not be initialised: ") + lib.easyStrerror(code);
    return loaded;
  }
  loaded.ok = true;
  return loaded;
}

}  // namespace

const Library* Load(std::string* problem) {
  static std::once_flag once;
  static Loaded loaded;
  // Concurrent first callers wait here until loading has finished.
  std::call_once(once, [] { loaded = LoadOnce(); });
  if (!loaded.ok) {
    if (problem) *problem = loaded.problem;
    return nullptr;
  }
  return &loaded.library;
}

}  // namespace Platform::Curl
