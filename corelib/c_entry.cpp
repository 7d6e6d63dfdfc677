// The two C entry points of the core library. Nothing else is exported (see exports.map).

#include "src/invoke.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#define TOVIK_CORELIB_EXPORT __declspec(dllexport)
#else
#define TOVIK_CORELIB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TOVIK_CORELIB_EXPORT char* CGoInvoke(char* request) {
  // Replies are freed by CGoFree, so they come from malloc, not new.
  if (request == nullptr) {
    constexpr char kNull[] = R"({"success":false,"error":"request is null"})";
    char* out = static_cast<char*>(std::malloc(sizeof kNull));
    if (out != nullptr) std::memcpy(out, kNull, sizeof kNull);
    return out;
  }
  return tovik::corelib::invokeAsCText(std::string_view(request, std::strlen(request)));
}

TOVIK_CORELIB_EXPORT void CGoFree(char* reply) { std::free(reply); }

}  // extern "C"
