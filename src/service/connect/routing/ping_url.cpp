/*
 * Decides through QUrl whether a text can serve as a probe URL; strict mode refuses malformed
 * input that tolerant mode would repair.
 */
#include "service/connect/routing/ping_url.h"

#include <QUrl>

#include "service/connect/text_tools.h"

namespace tovik {

bool PingUrl::isValidCustomUrl(std::string_view text) {
  const QUrl url(connect_text::toQString(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace tovik
