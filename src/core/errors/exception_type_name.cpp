/*
 * Asks the C++ ABI runtime for the type being handled and demangles its name, keeping the mangled
 * name when that fails.
 */
#include "core/errors/exception_type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace tovik {

std::string handledExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type->name();
  // The demangler allocates its buffer with malloc, so free releases it; null is fine too.
  std::free(demangled);
  return name;
}

}  // namespace tovik
