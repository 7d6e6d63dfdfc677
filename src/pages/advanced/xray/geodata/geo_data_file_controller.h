#pragma once

// The holder of one routing-data file's page: the installed file with its validated index, kept
// current by the store's stream, the search over its categories, and copying the source address
// or a category's rule reference.

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pages/shared/page_cubit.h"
#include "service/advanced/xray/geodata/geo_data_source.h"

namespace tovik {

class GeoDataService;
class GeoDataFileStream;

struct GeoDataFilePageState {
  // Shared, so that a state copy (every keystroke of the search) does not copy the index.
  std::shared_ptr<const PublishedGeoData> file;
  QString query;
  bool loading = true;
  bool failed = false;
  std::exception_ptr failure;
  // The 4-second message bar: its text and a serial that changes with every message.
  std::optional<QString> message;
  int messageSerial = 0;

  bool operator==(const GeoDataFilePageState& other) const;
};

// The positions, in index order, of the codes that contain the trimmed query in any letter case;
// every position for an empty query. `lowered` holds the codes already in lower case.
std::vector<int> matchingCodes(const std::vector<QString>& lowered, const QString& query);

class GeoDataFileController : public PageCubit<GeoDataFilePageState> {
  Q_OBJECT

 public:
  // Puts a text on the system clipboard; throws when it cannot.
  using WriteClipboard = std::function<void(const QString&)>;

  GeoDataFileController(GeoDataService& service, std::int64_t id, PageUi& ui, WriteClipboard writeClipboard = {});
  ~GeoDataFileController() override;

  void initialize();
  void searchChanged(const QString& text);
  // Copies `text` and confirms with `message` in the message bar, or says the copy failed.
  void copy(const QString& text, const QString& message);

  // The codes of the file (index order) and the positions the query keeps; both recomputed only
  // when the file or the query changes.
  const std::vector<QString>& codes() const { return codes_; }
  const std::vector<int>& visibleCodes() const { return visible_; }
  // Changes whenever the visible codes are recomputed.
  int visibleSerial() const { return visibleSerial_; }

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void showMessage(const QString& text);
  void fileArrived(const std::optional<PublishedGeoData>& file);

  GeoDataService& service_;
  std::int64_t id_;
  WriteClipboard writeClipboard_;
  std::unique_ptr<GeoDataFileStream> stream_;
  std::vector<QString> codes_;
  std::vector<QString> lowered_;
  std::vector<int> visible_;
  int visibleSerial_ = 0;
};

}  // namespace tovik
