#pragma once

// The report under the import steps: how many subscriptions came in, one line per subscription
// link (its summary or its failure) and, where asked, the last failure.

#include <QWidget>

#include "pages/servers/import/server_import_state.h"

class QVBoxLayout;

namespace tovik {

class ImportFeedback : public QWidget {
  Q_OBJECT

 public:
  explicit ImportFeedback(QWidget* parent = nullptr);
  void render(const AppLocalizations& texts, const ServerImportPageState& state, bool showError);

 private:
  QVBoxLayout* lines_ = nullptr;
};

}  // namespace tovik
