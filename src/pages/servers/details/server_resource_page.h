#pragma once

// One server in detail: use it, edit it (or view a provider configuration), test it, its
// information and stored configuration, and the actions on it.

#include <exception>
#include <optional>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"
#include "pages/servers/details/server_details_page.h"

namespace tovik {

class ServerResourcePage : public ServerDetailsPage {
  Q_OBJECT

 public:
  // database: where the row's stored configuration is read from.
  ServerResourcePage(ServerResourceParams params, SqlExecutor& database, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;

 private:
  // Reads the stored configuration again when the row's name or type changed (a subscription
  // update rewrites both with its data).
  void readJson(const CoreConfigData& row);

  ServerResourceParams params_;
  SqlExecutor& database_;
  QString readKey_;
  std::optional<QString> json_;
  std::exception_ptr jsonFailure_;
};

// The stored configuration text (or the reading's failure), selectable, in the code font, left
// to right, at most 320 px high.
QWidget* serverResourceJsonPreview(const std::optional<QString>& text, const std::exception_ptr& failure);

}  // namespace tovik
