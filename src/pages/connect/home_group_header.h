#pragma once

// The header of one group's card in the home server list: collapse, provider logo, name, the
// subscription's controls, last check and update interval, usage, the provider's actions and
// its announcement. The list draws the card around it and the group's rows under it; a header
// is reused for another group when the list scrolls.

#include <QWidget>
#include <QColor>
#include <memory>
#include <optional>

#include "pages/servers/server_group.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace tovik {

class ButtonProgressIndicator;
class EndFlowLayout;
class ServersController;
struct ServerDetailActions;
class CompactSubscriptionInfo;
class SubscriptionUsageMeter;

class HomeGroupHeader : public QWidget {
  Q_OBJECT

 public:
  // detailActions: what the subscription's details page runs ("More actions" opens it).
  HomeGroupHeader(ServersController& controller, std::shared_ptr<const ServerDetailActions> detailActions,
                  QWidget* parent = nullptr);

  // Draws the group as the holder's current state has it; downloading: the event bus reports a
  // download.
  void show(const ServerGroup& group, bool downloading, bool compact = false);

  // The group shown, without its rows (the header needs their count only).
  const ServerGroup& group() const { return group_; }
  QWidget* headerLine() const { return headerLine_; }
  QLabel* metaLine() const { return meta_; }
  SubscriptionUsageMeter* usage() const { return usage_; }
  QWidget* announcement() const { return announcement_; }
  QLabel* compactMetaLine() const { return compactMeta_; }
  CompactSubscriptionInfo* compactInfo() const { return compactInfo_; }
  QWidget* compactAnnouncement() const { return compactAnnouncement_; }
  // The controls ("Check for updates", "Send logs", "More actions"), beside the name line or
  // under it.
  QWidget* controls() const { return controls_; }
  bool controlsBeside() const;
  QWidget* chips() const { return chips_; }
  ButtonProgressIndicator* updateProgress() const { return updateProgress_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void toggleCollapsed();
  void showAnnouncement();
  // Puts the controls beside the name line or under it, as the width allows.
  void arrange();

  ServersController& controller_;
  std::shared_ptr<const ServerDetailActions> detailActions_;
  ServerGroup group_;  // without its rows: a copy of 100,000 rows per header is not kept
  qint64 visibleCount_ = 0;
  std::optional<QColor> headerPanel_;  // the provider's header colour
  bool compact_ = false;

  // What the header drew last. The list shows its headers again on every state of the holder (a
  // click, a latency batch, a phase of the connection): painting glyphs, decoding a provider's
  // logo and choosing a plural form are made again only when what they show changed.
  struct GlyphShown {
    QColor color;
    qreal ratio = 0;
    bool turned = false;
    bool mirrored = false;
    bool operator==(const GlyphShown&) const = default;
  };
  std::optional<GlyphShown> chevronShown_;
  std::optional<GlyphShown> folderShown_;                  // the logo place shows the folder glyph
  std::optional<std::pair<QByteArray, qreal>> logoShown_;  // the logo place shows this provider logo
  std::optional<GlyphShown> megaphoneShown_;
  qint64 countShownFor_ = -1;
  QString countLocale_;
  QString countText_;

  QBoxLayout* top_ = nullptr;
  QWidget* controls_ = nullptr;
  ButtonProgressIndicator* updateProgress_ = nullptr;
  QLabel* megaphone_ = nullptr;
  QWidget* headerLine_ = nullptr;
  QLabel* chevron_ = nullptr;
  QLabel* logo_ = nullptr;
  QLabel* name_ = nullptr;
  QToolButton* update_ = nullptr;
  QToolButton* more_ = nullptr;
  QToolButton* logs_ = nullptr;  // compact: "Send logs" among the controls
  QLabel* compactMeta_ = nullptr;
  CompactSubscriptionInfo* compactInfo_ = nullptr;
  QToolButton* support_ = nullptr;  // compact: the provider's other actions on the usage row
  QToolButton* website_ = nullptr;
  QWidget* compactAnnouncement_ = nullptr;
  QLabel* compactAnnouncementText_ = nullptr;
  QPushButton* compactAnnouncementMore_ = nullptr;
  QLabel* meta_ = nullptr;
  SubscriptionUsageMeter* usage_ = nullptr;
  QWidget* chips_ = nullptr;
  EndFlowLayout* chipRow_ = nullptr;
  QPushButton* supportChip_ = nullptr;
  QPushButton* logsChip_ = nullptr;
  QPushButton* websiteChip_ = nullptr;
  QWidget* announcement_ = nullptr;
  QLabel* announcementText_ = nullptr;
  QPushButton* announcementMore_ = nullptr;
};

}  // namespace tovik
