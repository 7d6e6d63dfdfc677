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
  // The current text lives in the JSON field's controller, which changes it in place as the
  // user types (a copy here would make every keystroke copy the document). The state keeps
  // which revision of it it describes, and what the page needs to know of it.
  quint64 textRevision = 0;
  bool textBlank = true;     // nothing but white space
  bool textUnsaved = false;  // differs from savedText (exact comparison: white space counts)
  QString savedName;
  QString savedText;  // a copy of its own, never the field's text
  bool confirmingClose = false;
  bool closeAllowed = false;
  bool transferBusy = false;  // an import or export of the transfer tools runs

  // Exact comparison: white space counts.
  bool dirty() const { return name != savedName || textUnsaved; }
  bool canPop() const {
    if (closeAllowed) return true;
    if ((loaded && busy) || transferBusy || confirmingClose) return false;
    return !dirty();
  }

  bool operator==(const JsonConfigurationEditorState& other) const;
};

}  // namespace tovik
