#pragma once

// The browser's list of groups, one bordered card: the current selection, the manual
// additions, the manual groups and the subscriptions as group rows (the active one
// highlighted), the no-match note with "Clear", and on narrow windows the row that opens
// "Updates and sources". A tap on a group row opens the group. The group rows are two lazy row
// lists: a search or a new catalogue shows its groups in the rows that exist.

#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pages/servers/server_group.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

class AppEventBus;
class IconProgressButton;
class LazyRowList;
class ServerGroupRow;
class ServersController;
struct BrowserGroupSet;
struct SelectionSummary;

class ServerSubscriptionList : public QFrame {
  Q_OBJECT

 public:
  ServerSubscriptionList(ServersController& controller, AppEventBus* bus, QWidget* parent = nullptr);

  // set: the built groups (the filtered ones are listed); active: the index of the active group
  // among them; current: the current selection's summary, if any.
  void show(const std::shared_ptr<const BrowserGroupSet>& set, std::optional<std::size_t> active, bool narrow,
            const std::optional<SelectionSummary>& current);

  // Makes the first group rows of both lists ahead, in idle turns, before the groups are
  // given: made in the turn the groups arrive, with the group card's rows, they held up the
  // window for longer than a frame. The lists take them before they make any.
  void makeRowsAhead();

  // The group rows in sight, in order.
  std::vector<ServerGroupRow*> rows() const;
  ServerGroupRow* row(const QString& groupId) const;
  QWidget* currentSelection() const { return current_; }
  QWidget* manualAdditions() const { return manual_; }
  QPushButton* manualAdditionsUse() const { return manualUse_; }
  QLabel* manualHeading() const { return manualHeading_; }
  QLabel* subscriptionHeading() const { return subscriptionHeading_; }
  QWidget* noMatch() const { return noMatch_; }
  QPushButton* sourcesRow() const;

 signals:
  // The search field is to be emptied ("Clear" under "No matching results").
  void clearSearch();

 private:
  ServersController& controller_;
  AppEventBus* bus_;
  QWidget* current_ = nullptr;
  QLabel* currentTitle_ = nullptr;
  QLabel* currentDetail_ = nullptr;
  QLabel* currentLabel_ = nullptr;
  QWidget* manual_ = nullptr;
  QPushButton* manualUse_ = nullptr;
  QLabel* manualTitle_ = nullptr;
  QLabel* manualHeading_ = nullptr;
  LazyRowList* manualRows_ = nullptr;
  QLabel* subscriptionHeading_ = nullptr;
  LazyRowList* subscriptionRows_ = nullptr;
  QWidget* noMatch_ = nullptr;
  QLabel* noMatchText_ = nullptr;
  QPushButton* reset_ = nullptr;
  IconProgressButton* sources_ = nullptr;
  void showRows(LazyRowList* list, std::vector<std::size_t>& shown, std::vector<std::size_t> groups);
  // One idle turn's share of the rows made ahead.
  void makeAheadTurn();
  ServerGroupRow* newRow(LazyRowList* list);

  // Rows made ahead for each list, hidden until the list binds them (those the first groups leave
  // are taken when more groups come); none are made once groups were given.
  std::map<LazyRowList*, std::vector<ServerGroupRow*>> ahead_;
  bool groupsGiven_ = false;
  QTimer aheadTimer_;

  // What the lists show: the build, its groups (indices into the filtered ones) and the active one.
  std::shared_ptr<const BrowserGroupSet> built_;
  std::vector<std::size_t> manualShown_;
  std::vector<std::size_t> subscriptionShown_;
  std::optional<std::size_t> active_;
  bool narrow_ = false;
};

}  // namespace tovik
