#pragma once

// The body of the servers page: the search bar and the list of groups, with the active group's
// card beside the list (wide windows), under it (up to 900 px) or on a page of its own (narrow
// windows, up to 720 px). With nothing stored it shows the ways to add servers instead. The
// browser keeps nothing of its own: it redraws from the servers holder, whose groups it has
// built off the UI thread.

#include <QWidget>
#include <optional>
#include <string>

#include "pages/servers/servers_controller.h"

#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_browser_rules.h"

class QBoxLayout;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tovik {

class AppEventBus;
class BrowserGroups;
class ServerGroupView;
class ServerSearchBar;
class ServerSubscriptionList;
class ServersController;

class ServerBrowser : public QWidget {
  Q_OBJECT

 public:
  ServerBrowser(ServersController& controller, BrowserGroups& groups, AppEventBus* bus, QWidget* parent = nullptr);

  void render();

  BrowserLayout layout() const { return layout_; }
  BrowserEmptyState emptyState() const { return empty_; }
  ServerSearchBar* searchBar() const { return search_; }
  ServerSubscriptionList* list() const { return list_; }
  ServerGroupView* groupView() const { return view_; }
  QScrollArea* listScroll() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int windowWidth() const;
  // The current selection's group and summary: reading them walks every server, so they are
  // read off the UI thread, again only when the catalogue, the stored selection or the
  // connection changed; until then the last ones are shown.
  void readSelection();
  void arrange(BrowserLayout layout);
  void showEmpty(BrowserEmptyState state);

  ServersController& controller_;
  BrowserGroups& groups_;
  AppEventBus* bus_;
  BrowserLayout layout_ = BrowserLayout::wide;
  bool arranged_ = false;
  BrowserEmptyState empty_ = BrowserEmptyState::none;
  std::optional<BrowserEmptyState> emptyShown_;

  QStackedLayout* stack_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* contentColumn_ = nullptr;
  QBoxLayout* parts_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* scrollColumn_ = nullptr;
  ServerSearchBar* search_ = nullptr;
  ServerSubscriptionList* list_ = nullptr;
  ServerGroupView* view_ = nullptr;
  QWidget* emptyView_ = nullptr;
  std::optional<ServerCatalog> selectionCatalog_;
  std::string selectionKey_;
  std::optional<QString> currentGroupId_;
  std::optional<SelectionSummary> currentSummary_;
  bool readingSelection_ = false;
};

}  // namespace tovik
