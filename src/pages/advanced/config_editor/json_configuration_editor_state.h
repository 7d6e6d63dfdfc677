#pragma once

// What the configuration editor page shows: the loaded document against its saved copy, the
// running operation, the last failure and the guards of closing.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/errors/errors.h"

namespace tovik {

struct JsonConfigurationEditorState {
  bool loaded = false;
  bool busy = true;
  bool deleting = false;
  std::optional<QString> error;
  std::optional<JsonDiagnostic> diagnostic;
  QStringList domainSuggestions;
  QStringList ipSuggestions;
  std::optional<qint64> sharingDataCount;
  QString name;
  QString text;
  QString savedName;
  QString savedText;
  bool confirmingClose = false;
  bool closeAllowed = false;
  bool transferBusy = false;  // an import or export of the transfer tools runs

  // Exact comparison: white space counts.
  bool dirty() const { return name != savedName || text != savedText; }
  bool canPop() const {
    if (closeAllowed) return true;
    if ((loaded && busy) || transferBusy || confirmingClose) return false;
    return !dirty();
  }

  bool operator==(const JsonConfigurationEditorState& other) const;
};

}  // namespace tovik
