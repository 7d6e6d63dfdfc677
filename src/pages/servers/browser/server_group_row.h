#pragma once

// One group in the browser's list: its tile, name, summary and the subscription's package line
// (what is left, when it ends), a chevron, and at the end the compact "Use" button, the manual
// group's "More actions" and the subscription's menu. A subscription with a provider brand
// colours the row with its header colour and inks. A tap opens the group (its own page on a
// narrow window).

#include <QFrame>
#include <memory>
#include <optional>

#include "pages/servers/browser/shown_glyph.h"
#include "pages/servers/server_group.h"

class QLabel;
class QToolButton;

namespace tovik {

class AppEventBus;
class ServerUseButton;
class ServersController;
class SourceMenuButton;
class SubscriptionPackageSummary;
struct GroupFacts;

class ServerGroupRow : public QFrame {
  Q_OBJECT

 public:
  ServerGroupRow(ServersController& controller, AppEventBus* bus, QWidget* parent = nullptr);
  ~ServerGroupRow() override;

  // group: owned by `owner`, which keeps it unchanged.
  void show(std::shared_ptr<const void> owner, const ServerGroup* group, bool active, bool narrow,
            const GroupFacts* facts = nullptr);
  // A tap on the row, as a user's tap handles it.
  void open();

  const ServerGroup& group() const { return group_; }
  bool active() const { return active_; }
  ServerUseButton* useButton() const { return use_; }
  QToolButton* moreButton() const { return more_; }
  QLabel* summaryLabel() const { return summary_; }
  SubscriptionPackageSummary* packageLabel() const { return package_; }
  // What the row is drawn on: the card or highlight colour, under a brand's header colour.
  QColor background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showPackage(const ServerGroup& group);
  QColor paintedBackground() const;
  ServersController& controller_;
  ServerGroup group_;  // without its rows
  std::shared_ptr<const void> owner_;
  const ServerGroup* full_ = nullptr;
  bool active_ = false;
  bool narrow_ = false;
  // What the row drew itself with last (its own background and border line), so that showing it
  // again with the same look draws nothing.
  struct Look {
    QColor background;
    QColor border;
    bool operator==(const Look&) const = default;
  };
  std::optional<Look> drawn_;
  ShownGlyph tileGlyph_;
  ShownGlyph chevronGlyph_;
  QLabel* tile_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* summary_ = nullptr;
  SubscriptionPackageSummary* package_ = nullptr;
  QColor background_;
  QLabel* chevron_ = nullptr;
  ServerUseButton* use_ = nullptr;
  QToolButton* more_ = nullptr;
  SourceMenuButton* sourceMenu_ = nullptr;
};

}  // namespace tovik
