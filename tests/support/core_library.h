/*
 * Opens the library on construction, looks up its call and free functions, and closes it on
 * destruction. Check loaded() before testXray: without the library, or with either function
 * missing, a pointer stays null and the call would go through it.
 */
#pragma once

// The stand-in core library's configuration test, loaded at run time when the build made it.

#include <string>

#include "core/tools/json.h"
#include "support/test_paths.h"

#if defined(TOVIK_HAS_CORE_LIBRARY) && !defined(_WIN32)
#include <dlfcn.h>
#else
#undef TOVIK_HAS_CORE_LIBRARY
#endif

namespace tovik::test {

class CoreLibrary {
 public:
  CoreLibrary() {
#ifdef TOVIK_HAS_CORE_LIBRARY
    handle_ = dlopen(path().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    invoke_ = reinterpret_cast<Invoke>(dlsym(handle_, "CGoInvoke"));
    free_ = reinterpret_cast<Free>(dlsym(handle_, "CGoFree"));
#endif
  }
  ~CoreLibrary() {
#ifdef TOVIK_HAS_CORE_LIBRARY
    if (handle_) dlclose(handle_);
#endif
  }
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  bool loaded() const { return invoke_ && free_; }
  static QString path() { return requiredTestPath("TOVIK_CORE_LIBRARY_PATH"); }

  // The core's message for a rejected configuration text, empty when it is accepted.
  std::string testXray(const std::string& configuration) {
    Json request = Json::object();
    request["apiVersion"] = 3;
    request["method"] = "testXray";
    // The configuration travels as a JSON string, not as a nested object, so text that is not
    // valid JSON can be sent too.
    request["payload"] = Json{{"xrayJson", configuration}};
    std::string text = writeJsonCompact(request);
    char* reply = invoke_(text.data());
    const Json answer = parseJson(reply);
    // The reply goes back through the library's own free function, and only after parseJson has
    // read it.
    free_(reply);
    // A reply that lacks the success field counts as a rejection.
    if (answer.value("success", false)) return "";
    return answer.value("error", std::string("rejected without a message"));
  }

 private:
  using Invoke = char* (*)(char*);
  using Free = void (*)(char*);
  void* handle_ = nullptr;
  Invoke invoke_ = nullptr;
  Free free_ = nullptr;
};

}  // namespace tovik::test
