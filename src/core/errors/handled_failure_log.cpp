#include "core/errors/handled_failure_log.h"

#include <QDebug>
#include <QString>

#include "core/errors/exception_type_name.h"

namespace tovik {

void logHandledFailure(const char* operation) {
  qWarning().noquote() << QStringLiteral("%1 failed (%2)")
                              .arg(QLatin1String(operation), QString::fromStdString(handledExceptionTypeName()));
}

}  // namespace tovik
