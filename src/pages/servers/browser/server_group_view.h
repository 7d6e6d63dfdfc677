#pragma once

// The card of one group: a header with the group's summary and its actions (test, arrange,
// use, more actions, the subscription's menu) on the provider's header colour when its brand
// sets one, the subscription's plan panel, then the group's rows in a list that makes widgets
// only for the rows in view (it keeps each group's scroll offset while it shows others). A group
// without rows says how to fill it.

#include <QFrame>
#include <QColor>
#include <map>
#include <memory>
#include <optional>

#include "pages/servers/server_group.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QPushButton;
class QToolButton;

namespace tovik {

class AppEventBus;
class IconProgressButton;
class SourceMenuButton;
class SubscriptionPackageDetails;
class LazyServerList;
class ServerUseButton;
class ServersController;
struct GroupFacts;

// What the test button offers for a group.
enum class GroupTestState { test, cancel, wait };
GroupTestState groupTestState(bool testing, bool cancelling);

// The arrange button: only for manual groups (the ungrouped one included) with two rows or more.
bool groupArrangeShown(const ServerGroup& group);

class ServerGroupView : public QFrame {
  Q_OBJECT

 public:
  // closeAfterDeletion: the page showing the view closes when its group is deleted;
  // embedded: the view sits in the browser's split layout (no outer margin);
  // headerLater: the card's header is made by prepareStep (or by the first group shown), not
  // here, for a page whose first frame does not show the card.
  ServerGroupView(ServersController& controller, bool closeAfterDeletion, bool embedded, AppEventBus* bus,
                  QWidget* parent = nullptr, bool headerLater = false);
  ~ServerGroupView() override;

  // Makes one part of the header ahead (its heading, its actions, the plan and empty notes), for
  // an idle turn of its own; answers false once the header is whole and nothing was made.
  bool prepareStep();

  // group: owned by `owner`, which keeps it unchanged.
  void show(std::shared_ptr<const void> owner, const ServerGroup* group, bool narrow,
            const GroupFacts* facts = nullptr);

  LazyServerList* list() const { return list_; }
  // The header's parts below are none until the header is made.
  IconProgressButton* testButton() const { return test_; }
  IconProgressButton* arrangeButton() const { return arrange_; }
  QWidget* header() const { return header_; }
  SourceMenuButton* sourceMenu() const { return sourceMenu_; }
  // The subscription's plan panel, once a group with a plan was shown (hidden for others).
  SubscriptionPackageDetails* packageDetails() const { return packageDetails_; }
  QWidget* packagePanel() const { return package_; }
  // The key a group's scroll offset is kept under.
  static QString offsetKey(const QString& groupId);
  ServerUseButton* useButton() const { return use_; }
  QToolButton* moreButton() const { return more_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* emptyLabel() const { return empty_; }
  const QString& groupId() const { return groupId_; }

 signals:
  // The group went through its own menu, and the page that shows it is to close.
  void groupClosed();

 private:
  void makeHeader();
  void makeHeading();
  void makeActions();
  void makeNotes();
  void pressTest();
  void restoreOffset();

  ServersController& controller_;
  bool closeAfterDeletion_;
  bool embedded_;
  AppEventBus* bus_;
  std::shared_ptr<const void> owner_;
  const ServerGroup* group_ = nullptr;
  QString groupId_;
  bool narrow_ = false;

  LazyServerList* list_ = nullptr;
  QWidget* header_ = nullptr;
  int headerSteps_ = 0;
  QVBoxLayout* topColumn_ = nullptr;
  QBoxLayout* headerLine_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* hint_ = nullptr;
  IconProgressButton* test_ = nullptr;
  std::optional<QColor> testIconInk_;
  IconProgressButton* arrange_ = nullptr;
  ServerUseButton* use_ = nullptr;
  QToolButton* more_ = nullptr;
  SourceMenuButton* sourceMenu_ = nullptr;
  QWidget* package_ = nullptr;
  QVBoxLayout* packageColumn_ = nullptr;
  SubscriptionPackageDetails* packageDetails_ = nullptr;
  // The scroll offsets of the groups shown before, by key, and the one still to be restored.
  std::map<QString, int> offsets_;
  std::optional<int> pendingOffset_;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
  QPushButton* emptyAdd_ = nullptr;
};

}  // namespace tovik
