#pragma once

// One subscription in detail: its name, link and configuration mode, the provider's
// appearance, its servers, and the actions on it (update, edit, reinstall, delete). The page is
// made once and shows each state of the servers holder in place; its servers are a lazy row
// list, made off the UI thread when the catalogue changes, of which only the rows in sight exist.
//
// Opening it is a row of short turns: the first frame shows the page's bar over its empty column,
// and each later idle turn makes one part of the column (hidden and styled where it stays), so
// that no turn holds the window up for longer than about a frame. A card is shown once it is
// whole: the subscription's with its rows and buttons, the servers' with the rows of its first
// screen (made ahead while the list is picked out) and the actions under it.

#include <QByteArray>
#include <memory>
#include <optional>
#include <vector>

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
  // Made with the servers' section, in an idle turn after the page's first frame.
  LazyRowList& nodeList() const { return *nodeList_; }
  // Every part of the page is made (its first frame shows only its bar over an empty column).
  bool partsMade() const { return next_ == Part::done; }
  // The list shows the servers of the holder's current catalogue.
  bool nodesCurrent() const;
  // The row of this server in sight, or none.
  SourceNodeRow* nodeRow(std::int64_t id) const;

 protected:
  void build(QVBoxLayout* column) override;
  void render() override;

 private:
  // The parts of the column, in the order the idle turns after the first frame make them.
  enum class Part {
    subscription,         // the subscription's card, still without rows
    subscriptionName,     // its name's row
    subscriptionLink,     // its link's row
    subscriptionMode,     // its configuration mode's row
    subscriptionButtons,  // its buttons and their state
    subscriptionLayout,   // the card laid out at the column's width, still hidden
    extras,               // the card shown; from here on the provider's appearance and plan
    nodes,                // the servers' card, hidden until its first rows are there
    nodeList,             // its list and the note of a subscription without servers
    nodeRows,             // the rows of its first screen, over as many turns as they take
    endActions,           // the actions under the cards, shown with the servers' card
    done,                 // a list that came meanwhile is shown in the turn after the last part
  };
  bool made(Part part) const { return next_ > part; }
  // Makes the next part in this idle turn, and asks for the turn after it.
  void makeNextPart();
  void buildSubscription();
  void buildSubscriptionName();
  void buildSubscriptionLink();
  void buildSubscriptionMode();
  void buildSubscriptionButtons();
  // Lays a hidden card out at the width the column gives it, so that the turn that shows it only
  // draws it: a card's rows are wrapped labels, each measured at that width as it is laid out.
  void layOutHidden(QWidget* card);
  void buildNodes();
  void buildNodeList();
  // Makes rows for the list's first screen until this turn's share is spent; whether all are made.
  bool makeRowsAhead();
  void buildEndActions();
  SourceNodeRow* newNodeRow();
  // The parts that only some states show, made the first time a state shows them.
  void buildError();
  void buildAppearance();
  // The servers' card and the actions under it, once they are made and have what they show.
  void showLowerPart(bool provider);
  void showNodes(BuiltNodes built);
  void openServer(std::int64_t id);
  void showPlan(const std::optional<SubscriptionUserInfo>& info);

  std::int64_t id_;
  QLabel* missing_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QTimer* parts_ = nullptr;
  Part next_ = Part::subscription;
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
  // Rows made ahead for the list's first screen, handed out before any new one is made.
  std::vector<SourceNodeRow*> ahead_;
  // The one-line row height the rows ahead are counted with (0: not measured yet).
  int rowEstimate_ = 0;
  std::unique_ptr<LatestBuild<BuiltNodes>> build_;
};

}  // namespace tovik
