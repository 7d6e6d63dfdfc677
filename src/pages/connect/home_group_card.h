#pragma once

// One card of the home server list: the group's header (collapse, provider logo, name, the
// subscription's controls, last check and update interval, usage, the provider's actions and
// its announcement) over the group's rows. The card keeps its rows and redraws only what the
// servers holder's new state changed.

#include <QFrame>
#include <QPointer>
#include <QColor>
#include <map>
#include <optional>
#include <vector>

#include "pages/servers/rows/server_node_row.h"
#include "pages/servers/server_group.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tovik {

class ServersController;
class SubscriptionUsageMeter;

class HomeGroupCard : public QFrame {
  Q_OBJECT

 public:
  HomeGroupCard(ServersController& controller, ServerNodeRow::Connect onConnect, ServerNodeRow::Clock clock,
                QWidget* parent = nullptr);

  // Draws the group as the holder's current state has it; compact: the home list's dense layout;
  // downloading: the event bus reports a download; failures: the failed probes by server id.
  void show(const ServerGroup& group, bool compact, bool downloading,
            const std::map<std::int64_t, PingBatchResult>& failures);

  const ServerGroup& group() const { return group_; }
  ServerNodeRow* row(std::int64_t id) const;
  std::vector<ServerNodeRow*> rows() const;
  QWidget* headerLine() const { return headerLine_; }
  bool highlighted() const { return highlighted_; }
  QLabel* metaLine() const { return meta_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void drawHeader(bool downloading);
  void drawRows(const std::map<std::int64_t, PingBatchResult>& failures);
  void showAnnouncement();

  ServersController& controller_;
  ServerNodeRow::Connect onConnect_;
  ServerNodeRow::Clock clock_;
  ServerGroup group_;
  bool compact_ = false;
  bool highlighted_ = false;
  std::optional<QColor> headerPanel_;  // the provider's header colour

  QWidget* header_ = nullptr;
  QWidget* headerLine_ = nullptr;
  QLabel* chevron_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* name_ = nullptr;
  QToolButton* update_ = nullptr;
  QToolButton* more_ = nullptr;
  QLabel* meta_ = nullptr;
  SubscriptionUsageMeter* usage_ = nullptr;
  QWidget* chips_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QWidget* announcement_ = nullptr;
  QLabel* announcementText_ = nullptr;
  QPushButton* announcementMore_ = nullptr;
  QWidget* rowBox_ = nullptr;
  QVBoxLayout* rowLayout_ = nullptr;
  std::map<std::int64_t, QPointer<ServerNodeRow>> rows_;
  std::vector<std::int64_t> order_;
};

}  // namespace tovik
