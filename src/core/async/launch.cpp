#include "core/async/launch.h"

#include <QDebug>

#include "core/async/cancellable.h"
#include "core/async/cancellation_signal.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/exception_type_name.h"
#include "core/errors/failure_details.h"
#include "core/tools/url_redaction.h"

namespace tovik {

namespace {

QCoro::Task<void> driveLaunched(QObject* context, QString operation, QCoro::Task<void> task) {
  try {
    if (context) {
      CancellationSignal gone = cancelledWhenDestroyed(context);
      co_await firstOf(std::move(task), gone);
    } else {
      co_await std::move(task);
    }
  } catch (...) {
    logUnexpectedFailure(operation);
  }
}

// The failure's text: an AppFailure's code with its details, else the details.
std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AppFailure& failure) {
    return failure.toString();
  } catch (...) {
    return failureDetails(error);
  }
}

}  // namespace

bool isCancellationFailure(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (const AppFailure& failure) {
    return failure.code() == "cancelled";
  } catch (const HttpClientError& failure) {
    return failure.kind() == HttpClientErrorKind::cancel;
  } catch (...) {
    return false;
  }
}

void logUnexpectedFailure(const QString& operation) {
  const std::exception_ptr error = std::current_exception();
  if (!error || isCancellationFailure(error)) return;
  // A failure's text may quote an address with its token or key; the type name is kept.
  qWarning().noquote() << operation + QStringLiteral(" failed:")
                       << QString::fromStdString(handledExceptionTypeName()) + QLatin1Char(':')
                       << redactUrlsInText(QString::fromStdString(failureText(error)));
}

void launch(QObject* context, const QString& operation, QCoro::Task<void> task) {
  driveLaunched(context, operation, std::move(task));  // runs on by itself; the frame frees itself
}

}  // namespace tovik
