#pragma once

// The routing-data downloader: one file over HTTPS, streamed to disk. Redirects are followed by
// hand so that every hop is held to the HTTPS rule; connecting, waiting for headers, silence
// and size are bounded.

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>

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
  qint64 maxBytes = 536'870'912;                  // 512 MiB
  // Certificates trusted besides the system's (tests serve their own); verification stays on.
  QList<QSslCertificate> extraCaCertificates;
  // The User-Agent to send; default: the shared HTTP client's, once it is initialised.
  std::function<QCoro::Task<QString>()> userAgent;
};

// Fetches `url` into `file` (created or truncated). A failed download leaves what was written;
// the caller drops the stage that holds it.
QCoro::Task<void> downloadGeoData(QString url, QString file, GeoDataDownloadLimits limits = {});

}  // namespace tovik
