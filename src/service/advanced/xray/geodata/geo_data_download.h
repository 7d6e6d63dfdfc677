#pragma once

// The routing-data downloader: one file over HTTPS, streamed to disk. Redirects are followed by
// hand so that every hop is held to the HTTPS rule; connecting, waiting for headers, silence
// size and the whole download's time are bounded, and a cancel ends it at once.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

#include "core/async/cancellation_signal.h"

namespace tovik {

inline constexpr const char* kTooManyGeoDataRedirects = "Too many Geodata redirects";
inline constexpr const char* kInvalidGeoDataRedirect = "Invalid Geodata redirect";
inline constexpr const char* kGeoDataFileTooLarge = "Geodata file is too large";
inline constexpr const char* kGeoDataFileEmpty = "Geodata file is empty";
inline constexpr const char* kGeoDataDownloadLimit = "Geodata exceeds the 512 MiB download limit";
inline constexpr int kMaxGeoDataRedirects = 5;

struct GeoDataDownloadLimits {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds headerTimeout{60'000};
  std::chrono::milliseconds idleTimeout{60'000};  // between two chunks, or before the first
  // The whole download, every redirect included: the largest file arrives well within it on a
  // slow line, and a source that trickles bytes cannot hold a pause that clearing waits for.
  std::chrono::milliseconds totalTimeout{1'800'000};
  // Setting it aborts the download at once (data clearing and restore stop running downloads).
  std::optional<CancellationSignal> cancel;
  qint64 maxBytes = 536'870'912;  // 512 MiB
  // Certificates trusted besides the system's (tests serve their own); verification stays on.
  QList<QSslCertificate> extraCaCertificates;
  // The User-Agent to send; default: the shared HTTP client's, once it is initialised.
  std::function<QCoro::Task<QString>()> userAgent;
};

// Fetches `url` into `file` (created or truncated). A failed download leaves what was written;
// the caller drops the stage that holds it.
QCoro::Task<void> downloadGeoData(QString url, QString file, GeoDataDownloadLimits limits = {});

}  // namespace tovik
