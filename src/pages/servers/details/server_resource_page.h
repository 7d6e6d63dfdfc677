#pragma once

// One server in detail: use it, edit it (or view a provider configuration), test it, its
// information and stored configuration, and the actions on it. The page's widgets are made for
// the kind of server it shows and then show each state in place: a latency result, a choice or
// a running action leaves the stored configuration's text, its scroll position and the keyboard
// focus where they are.

#include <exception>
#include <memory>
#include <optional>
#include <tuple>

#include "core/db/app_database.h"
#include "core/db/core_config_row.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"
#include "pages/servers/details/server_details_page.h"

class QPlainTextEdit;

namespace tovik {

class IconProgressButton;
class SettingRow;

class ServerResourcePage : public ServerDetailsPage {
  Q_OBJECT

 public:
  // database: where the row's stored configuration is read from.
  ServerResourcePage(ServerResourceParams params, SqlExecutor& database, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;
  void render() override;

 private:
  // What decides which widgets the page has: a server of another kind is drawn anew.
  struct Shape {
    bool found = false;
    bool provider = false;
    bool sourceLink = false;
    bool manual = false;
    bool operator==(const Shape&) const = default;
  };
  Shape shapeOf(const std::optional<CoreConfigData>& row) const;
  void fill(const CoreConfigData& row);
  // The stored row changed: its configuration is read again when its data, type or name did
  // (an edit saved elsewhere, a subscription update), not for a new latency figure.
  void storedRowChanged();

  ServerResourceParams params_;
  // The list's rows carry no configuration, so the page follows the stored row itself.
  std::unique_ptr<QueryWatch<std::optional<CoreConfigData>>> storedRow_;
  std::optional<std::tuple<std::optional<QString>, QString, QString>> readFrom_;
  std::optional<QString> json_;
  std::exception_ptr jsonFailure_;
  std::optional<Shape> built_;
  IconProgressButton* use_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* test_ = nullptr;
  SettingRow* providerRow_ = nullptr;
  QLabel* providerMark_ = nullptr;
  SettingRow* protocolRow_ = nullptr;
  SettingRow* sourceRow_ = nullptr;
  SettingRow* speedRow_ = nullptr;
  QPlainTextEdit* preview_ = nullptr;
  SettingRow* copyRow_ = nullptr;
  SettingRow* favoriteRow_ = nullptr;
  SettingRow* moveRow_ = nullptr;
  SettingRow* shareRow_ = nullptr;
  SettingRow* deleteRow_ = nullptr;
};

// The stored configuration text (or the reading's failure), selectable, in the code font, left
// to right, at most 320 px high.
QPlainTextEdit* serverResourceJsonPreview(const std::optional<QString>& text, const std::exception_ptr& failure);
// Shows another text (or failure) in the preview; the same one leaves it as it is.
void showServerResourceJson(QPlainTextEdit* preview, const std::optional<QString>& text,
                            const std::exception_ptr& failure);

}  // namespace tovik
