#pragma once

// One subscription in detail: its name, link and configuration mode, the provider's
// appearance, its servers, and the actions on it (update, edit, reinstall, delete). The page is
// made once and shows each state of the servers holder in place; its servers are a lazy row
// list, made off the UI thread when the catalogue changes, of which only the rows in sight exist.

#include <QByteArray>
#include <memory>
#include <optional>

#include "pages/servers/details/server_details_page.h"
#include "pages/shared/latest_build.h"
#include "pages/shared/rows/row_offsets.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/servers/subscription/subscription_user_info.h"

class QTimer;

namespace tovik {

class AppSwitch;
class IconProgressButton;
class LazyRowList;
class SettingRow;
class SourceNodeRow;

class ServerSourcePage : public ServerDetailsPage {
  Q_OBJECT

 public:
  explicit ServerSourcePage(ServerSourceParams params, QWidget* parent = nullptr);
  ~ServerSourcePage() override;

  // The subscription's servers, in catalogue order, from one snapshot.
  struct Nodes {
    ServerCatalog catalog = ServerCatalog();
    ServerList rows;
  };
  // The servers with their rows' heights laid out ahead (each at the one-line estimate): with a
  // hundred thousand servers, laying them out takes a good part of a frame.
  struct BuiltNodes {
    std::shared_ptr<const Nodes> nodes;
    RowOffsets offsets;
    int estimate = 0;
  };
  // Made with the servers' section, after the page's first turn.
  LazyRowList& nodeList() const { return *nodeList_; }
  // The list shows the servers of the holder's current catalogue.
  bool nodesCurrent() const;
  // The row of this server in sight, or none.
  SourceNodeRow* nodeRow(std::int64_t id) const;

 protected:
  void build(QVBoxLayout* column) override;
  void render() override;

 private:
  // The parts made after the first turn: the last error and the provider's appearance when it first has something to
  // show, the servers' section and the actions under it once the top of the page is drawn.
  void buildError();
  void buildAppearance();
  void buildRest();
  void showNodes(BuiltNodes built);
  void openServer(std::int64_t id);
  void showPlan(const std::optional<SubscriptionUserInfo>& info);

  std::int64_t id_;
  QLabel* missing_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QTimer* rest_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* subscription_ = nullptr;
  SettingRow* nameRow_ = nullptr;
  SettingRow* linkRow_ = nullptr;
  SettingRow* modeRow_ = nullptr;
  IconProgressButton* update_ = nullptr;
  QPushButton* edit_ = nullptr;
  QWidget* appearance_ = nullptr;
  AppSwitch* appearanceSwitch_ = nullptr;
  SettingRow* themeRow_ = nullptr;
  SettingRow* logoRow_ = nullptr;
  QLabel* logoPicture_ = nullptr;
  QByteArray shownLogo_;  // what the picture was drawn from
  QWidget* plan_ = nullptr;
  std::optional<SubscriptionUserInfo> planInfo_;
  QWidget* nodes_ = nullptr;
  QLabel* nodeCount_ = nullptr;
  QLabel* nodesEmpty_ = nullptr;
  LazyRowList* nodeList_ = nullptr;
  QPushButton* reinstall_ = nullptr;
  QPushButton* remove_ = nullptr;
  std::shared_ptr<const Nodes> shownNodes_;
  std::optional<ServerCatalog> requested_;
  // A list that came before the parts that show it were made.
  std::optional<BuiltNodes> arrived_;
  std::unique_ptr<LatestBuild<BuiltNodes>> build_;
};

}  // namespace tovik
