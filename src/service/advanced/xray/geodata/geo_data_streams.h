#pragma once

// Live views of the routing-data sources. Each follows a database watch of the source rows
// and maps every delivery, in arrival order and one after another; the two that read files do
// so on the file queue, so they never see a change half-applied.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/geo_data_row.h"
#include "core/db/query_watch.h"
#include "service/advanced/xray/geodata/geo_data_source.h"

namespace tovik {

class GeoDataService;

// Published sources, each with its data file's size or the failure met checking its files.
// A delivery whose rows cannot be read becomes `failed`; the stream goes on after the next write.
class GeoDataPublishedStream final : public QObject {
  Q_OBJECT

 public:
  GeoDataPublishedStream(GeoDataService& service, QObject* parent = nullptr);
  ~GeoDataPublishedStream() override;
  const std::optional<std::vector<GeoDataFile>>& current() const { return current_; }

 signals:
  void updated(const std::vector<GeoDataFile>& files);
  void failed(std::exception_ptr error);

 private:
  QCoro::Task<void> drain();

  GeoDataService& service_;
  std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> watch_;
  std::deque<std::vector<GeoDataData>> pending_;
  bool draining_ = false;
  std::optional<std::vector<GeoDataFile>> current_;
};

// Known sources whose files are not there (installed false), in database order; `failed` when
// the rows cannot be read.
class GeoDataPendingStream final : public QObject {
  Q_OBJECT

 public:
  GeoDataPendingStream(GeoDataService& service, QObject* parent = nullptr);
  ~GeoDataPendingStream() override;
  const std::optional<std::vector<GeoDataData>>& current() const { return current_; }

 signals:
  void updated(const std::vector<GeoDataData>& rows);
  void failed(std::exception_ptr error);

 private:
  std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> watch_;
  std::optional<std::vector<GeoDataData>> current_;
};

// One published source with its validated index, or nothing when it is not published. A
// delivery that cannot be read becomes `failed`, and the stream goes on with the next one.
class GeoDataFileStream final : public QObject {
  Q_OBJECT

 public:
  GeoDataFileStream(GeoDataService& service, std::int64_t id, QObject* parent = nullptr);
  ~GeoDataFileStream() override;

 signals:
  void updated(const std::optional<PublishedGeoData>& file);
  void failed(std::exception_ptr error);

 private:
  QCoro::Task<void> drain();

  GeoDataService& service_;
  std::unique_ptr<QueryWatch<std::optional<GeoDataData>>> watch_;
  std::deque<std::optional<GeoDataData>> pending_;
  bool draining_ = false;
};

}  // namespace tovik
