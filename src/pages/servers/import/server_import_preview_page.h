#pragma once

#include <utility>
#include <vector>

// The preview step: what an import would store (servers, raw configurations, custom routes and
// routing-data files), confirmed by the user; after the commit the same step shows what was
// stored and closes with Done.

#include <memory>

#include "pages/servers/editor/server_form_page.h"
#include "service/servers/import/server_import_records.h"

class QLabel;
class QVBoxLayout;

namespace tovik {

class LazyRowList;

class IconProgressButton;
class ImportFeedback;
class ServerImportController;

class ServerImportPreviewPage : public ServerFormPage {
  Q_OBJECT

 public:
  ServerImportPreviewPage(ServerImportController& controller, std::shared_ptr<const ServerImportPreview> preview,
                          QWidget* parent = nullptr);

  void render();
  IconProgressButton* confirmButton() const { return confirm_; }
  IconProgressButton* closeButton() const { return close_; }

 private:
  struct Parts;
  ServerImportPreviewPage(ServerImportController& controller, std::shared_ptr<const ServerImportPreview> preview,
                          Parts parts, QWidget* parent);
  void renderItems(bool committed);

  ServerImportController& controller_;
  std::shared_ptr<const ServerImportPreview> preview_;
  QWidget* summaryCard_ = nullptr;
  QLabel* summaryIcon_ = nullptr;
  QLabel* summaryTitle_ = nullptr;
  QLabel* summaryMeta_ = nullptr;
  QLabel* summaryAdded_ = nullptr;
  // The items (a pasted list may hold thousands of servers): a lazy row list of name and detail.
  LazyRowList* items_ = nullptr;
  std::vector<std::pair<QString, QString>> shownItems_;
  ImportFeedback* feedback_ = nullptr;
  QLabel* stat_ = nullptr;
  IconProgressButton* close_ = nullptr;
  IconProgressButton* confirm_ = nullptr;
  std::optional<bool> shownCommitted_;
};

}  // namespace tovik
