#pragma once

// A partial row refused before any SQL ran: a required column missing on insert, or NULL
// given to a column that takes none. It names the offending columns.

#include <QStringList>

#include "core/errors/errors.h"

namespace tovik {

class InvalidDataError : public ArgumentError {
 public:
  InvalidDataError(const QString& table, const QStringList& findings)
      : ArgumentError("Invalid data for " + table.toStdString() + ": " +
                      findings.join(QStringLiteral("; ")).toStdString()),
        findings_(findings) {}

  const QStringList& findings() const { return findings_; }

 private:
  QStringList findings_;
};

}  // namespace tovik
