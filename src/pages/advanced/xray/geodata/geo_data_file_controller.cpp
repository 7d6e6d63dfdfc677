/*
 * Keeps three lists in step for the category search: the codes as shown, the same codes in lower
 * case, and the positions the query keeps. A file from the stream rebuilds all three, while typing
 * recomputes only the positions. These lists live outside the page state, so they are changed
 * before the state update, and whoever reacts to that update finds them current.
 */
#include "pages/advanced/xray/geodata/geo_data_file_controller.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/geo_data_streams.h"

namespace tovik {

namespace {
using FileState = GeoDataFilePageState;
}

// Files are compared by pointer, which avoids walking the index. Each arrival allocates a new
// object, so a file with the same contents still counts as a change.
bool GeoDataFilePageState::operator==(const GeoDataFilePageState& other) const {
  return file == other.file && query == other.query && loading == other.loading && failed == other.failed &&
         failure == other.failure && message == other.message && messageSerial == other.messageSerial;
}

// For the codes "ads", "cn", "ads-cn" and the query " CN ", the needle is "cn" and the result is
// 1, 2.
std::vector<int> matchingCodes(const std::vector<QString>& lowered, const QString& query) {
  const QString needle = query.trimmed().toLower();
  std::vector<int> out;
  // An empty needle keeps every position, so the final size is known only in that case.
  out.reserve(needle.isEmpty() ? lowered.size() : 0);
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (needle.isEmpty() || lowered[i].contains(needle)) out.push_back(static_cast<int>(i));
  }
  return out;
}

GeoDataFileController::GeoDataFileController(GeoDataService& service, std::int64_t id, PageUi& ui,
                                             WriteClipboard writeClipboard)
    : PageCubit(GeoDataFilePageState{}, ui), service_(service), id_(id), writeClipboard_(std::move(writeClipboard)) {
  if (!writeClipboard_) {
    writeClipboard_ = [](const QString& text) {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) throw StateError("Clipboard is unavailable");
      clipboard->setText(text);
    };
  }
}

GeoDataFileController::~GeoDataFileController() = default;

void GeoDataFileController::initialize() {
  update([](FileState& s) {
    s.loading = true;
    s.failed = false;
    s.failure = nullptr;
  });
  stream_ = service_.watchFile(id_);
  connect(stream_.get(), &GeoDataFileStream::updated, this,
          [this](const std::optional<PublishedGeoData>& file) { fileArrived(file); });
  connect(stream_.get(), &GeoDataFileStream::failed, this, [this](std::exception_ptr error) {
    update([&error](FileState& s) {
      s.loading = false;
      s.failed = true;
      s.failure = error;
    });
  });
}

void GeoDataFileController::fileArrived(const std::optional<PublishedGeoData>& file) {
  if (!isPageActive()) return;
  codes_.clear();
  lowered_.clear();
  // With no file, or a file without codes, the lists stay empty; a missing file still ends
  // loading, but without a failure.
  if (file && file->index.codes) {
    codes_.reserve(file->index.codes->size());
    lowered_.reserve(file->index.codes->size());
    for (const XrayGeoListCodes& entry : *file->index.codes) {
      // An entry without a code becomes an empty string instead of being skipped, because a
      // position here must also be valid in the file's own index.
      codes_.push_back(QString::fromStdString(entry.code.value_or(std::string())));
      lowered_.push_back(codes_.back().toLower());
    }
  }
  // The current query is applied again, so a search survives the arrival of a new file.
  visible_ = matchingCodes(lowered_, state().query);
  ++visibleSerial_;
  std::shared_ptr<const PublishedGeoData> shared;
  if (file) shared = std::make_shared<const PublishedGeoData>(*file);
  update([&shared](FileState& s) {
    s.file = shared;
    s.loading = false;
    s.failed = false;
    s.failure = nullptr;
  });
}

void GeoDataFileController::searchChanged(const QString& text) {
  if (!isPageActive()) return;
  // Compares the queries as matchingCodes reads them: going from "cn" to "CN " stores the new text
  // but keeps the positions and the serial.
  if (text.trimmed().toLower() != state().query.trimmed().toLower()) {
    visible_ = matchingCodes(lowered_, text);
    ++visibleSerial_;
  }
  update([&text](FileState& s) { s.query = text; });
}

void GeoDataFileController::showMessage(const QString& text) {
  update([&text](FileState& s) {
    s.message = text;
    ++s.messageSerial;
  });
}

// A throwing clipboard function ends here and becomes the failure message, so callers need no
// handling of their own.
void GeoDataFileController::copy(const QString& text, const QString& message) {
  if (!isPageActive()) return;
  bool copied = true;
  try {
    writeClipboard_(text);
  } catch (...) {
    copied = false;
    qWarning().noquote() << "Copying to the clipboard failed";
  }
  showMessage(copied ? message : pageUi()->texts().prototypeCopyFailed());
}

QCoro::Task<void> GeoDataFileController::disposePageResources() {
  stream_.reset();
  co_return;
}

}  // namespace tovik
