#include "core/ffi/vpn/native_error_text.h"

#include <QException>

#include "core/errors/errors.h"
#include "core/errors/failure_details.h"

namespace tovik {

std::string nativeErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const StateError& e) {
    return "Bad state: " + e.message();
  } catch (const FormatError& e) {
    return "FormatException: " + e.message();
  } catch (const FileSystemError& e) {
    return e.what();
  } catch (const QUnhandledException& e) {
    // A job that let its failure escape into a Qt future: the text of the failure it carries.
    if (e.exception()) return nativeErrorText(e.exception());
    return failureDetails(error);
  } catch (...) {
    return failureDetails(error);
  }
}

}  // namespace tovik
