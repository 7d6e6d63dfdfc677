#pragma once

// The read-only configuration viewer's holder: prepares the text (pretty-printed when it is
// JSON, keeping its key order) and exports the original text after a confirmation.

#include <QCoroTask>
#include <QString>
#include <exception>
#include <optional>

#include "pages/routes/declared_route_extras.h"
#include "pages/shared/page_cubit.h"

namespace tovik {

struct ConfigFileViewerPageState {
  QString title;
  // The accepted text: what is exported.
  QString text;
  // What is shown: the pretty-printed JSON, or the text itself.
  std::optional<QString> displayText;
  bool loading = true;
  bool failed = false;
  std::exception_ptr failure;
  bool exporting = false;

  bool operator==(const ConfigFileViewerPageState&) const = default;
};

class ConfigFileViewerController : public PageCubit<ConfigFileViewerPageState> {
  Q_OBJECT

 public:
  // The name the export offers in the save dialog.
  static QString exportFileName();

  ConfigFileViewerController(ConfigFileViewerParams params, PageUi& ui);

  QCoro::Task<void> load();
  QCoro::Task<void> shareFile();
  bool canExport() const;

 private:
  ConfigFileViewerParams params_;
};

// The text as shown: JSON re-indented by two spaces with its keys in their order, anything else
// unchanged.
QString configurationDisplayText(const QString& text);

}  // namespace tovik
