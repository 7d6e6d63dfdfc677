// The two C entry points of the core library. Nothing else is exported (see exports.map).

#include "src/invoke.h"

#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#define TOVIK_CORELIB_EXPORT __declspec(dllexport)
#else
#define TOVIK_CORELIB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

TOVIK_CORELIB_EXPORT char* CGoInvoke(char* request) {
  std::string reply;
  if (request == nullptr) {
    reply = R"({"success":false,"error":"request is null"})";
  } else {
    reply = tovik::corelib::invoke(std::string_view(request, std::strlen(request)));
  }
  // Replies are freed by CGoFree, so they come from malloc, not new.
  char* out = static_cast<char*>(std::malloc(reply.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, reply.data(), reply.size());
  out[reply.size()] = '\0';
  return out;
}

TOVIK_CORELIB_EXPORT void CGoFree(char* reply) { std::free(reply); }

}  // extern "C"
