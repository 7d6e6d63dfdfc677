#pragma once

// The rows of the routing-data list: one per published file (title, source host, size and last
// update; custom files also Update and Delete), and one per source not downloaded yet (Download
// and Delete). Rows hold no state: what they show and do comes from the page.

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "service/advanced/xray/geodata/geo_data_source.h"

namespace tovik {

class AppLocalizations;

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
  GeoDataFileRow(const AppLocalizations& texts, const GeoDataFile& file, bool withActions, const GeoDataRowFlags& flags,
                 GeoDataRowActions actions, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  GeoDataData row_;
  std::function<void(const GeoDataData&)> open_;
};

// The rows of these files.
QList<QWidget*> geoDataRows(const AppLocalizations& texts, const std::vector<GeoDataFile>& files, bool withActions,
                            const GeoDataRowFlags& flags, const GeoDataRowActions& actions);

// A source whose file is not downloaded yet.
QWidget* pendingGeoDataRow(const AppLocalizations& texts, const GeoDataData& row, bool busy, bool deleting,
                           bool downloading, std::function<void()> download, std::function<void()> remove);

}  // namespace tovik
