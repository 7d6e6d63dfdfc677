/*
 * Writes one warning about the current exception; outside a catch block its details are empty and
 * its type reads "unknown".
 */
#include "core/errors/handled_failure_log.h"

#include <QDebug>
#include <QString>

#include "core/errors/exception_type_name.h"
#include "core/errors/failure_log_text.h"

namespace tovik {

void logHandledFailure(const char* operation) {
  // All three values go in with one arg call, so a "%1" inside the details stays as it is.
  qWarning().noquote() << QStringLiteral("%1 failed: %2 (%3)")
                              .arg(QLatin1String(operation), failureLogText(std::current_exception()),
                                   QString::fromStdString(handledExceptionTypeName()));
}

}  // namespace tovik
