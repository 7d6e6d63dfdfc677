#pragma once

// The rows of the routing-data list: one per published file (title, source host, size and last
// update; custom files also Update and Delete), and one per source not downloaded yet (Download
// and Delete). Rows hold no state: the page shows a file or source in a row (show), and a row
// shown again keeps its widgets, so a download's progress leaves a focused button focused.

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "service/advanced/xray/geodata/geo_data_source.h"

class QToolButton;

namespace tovik {

class AppLocalizations;
class ButtonProgressIndicator;
class IconProgressButton;

// Puts a message on the page's start side even when it begins with a left-to-right word ("URL",
// a file name), which would otherwise decide the label's alignment.
void alignToStart(QLabel* label, Qt::LayoutDirection pageDirection);

// Whether the event bus reports a running download; the button spinners follow it.
struct GeoDataRowFlags {
  bool updatingAll = false;
  QSet<std::int64_t> updating;
  QSet<std::int64_t> deleting;
  bool downloading = false;

  bool busy(std::int64_t id) const { return updatingAll || updating.contains(id) || deleting.contains(id); }
};

struct GeoDataRowActions {
  std::function<void(const GeoDataData&)> open;
  std::function<void(const GeoDataData&)> update;
  std::function<void(const GeoDataData&)> remove;
};

// A published file: pressing it anywhere but its buttons opens it.
class GeoDataFileRow : public QFrame {
  Q_OBJECT

 public:
  GeoDataFileRow(const AppLocalizations& texts, bool withActions, GeoDataRowActions actions, QWidget* parent = nullptr);
  void showFile(const AppLocalizations& texts, const GeoDataFile& file, const GeoDataRowFlags& flags);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  GeoDataData row_;
  GeoDataRowActions actions_;
  QLabel* title_ = nullptr;
  QWidget* sourceFact_ = nullptr;
  QWidget* sizeFact_ = nullptr;
  QWidget* timeFact_ = nullptr;
  IconProgressButton* update_ = nullptr;
  QToolButton* remove_ = nullptr;
  ButtonProgressIndicator* removing_ = nullptr;
};

// A source whose file is not downloaded yet.
class GeoDataPendingRow : public QWidget {
  Q_OBJECT

 public:
  GeoDataPendingRow(const AppLocalizations& texts, std::function<void(const GeoDataData&)> download,
                    std::function<void(const GeoDataData&)> remove, QWidget* parent = nullptr);
  void showSource(const AppLocalizations& texts, const GeoDataData& row, bool busy, bool deleting, bool downloading);

 private:
  GeoDataData row_;
  QLabel* title_ = nullptr;
  QLabel* host_ = nullptr;
  IconProgressButton* download_ = nullptr;
  IconProgressButton* remove_ = nullptr;
};

}  // namespace tovik
