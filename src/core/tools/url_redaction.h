#pragma once

// Subscription and other download addresses carry access tokens in their query and user
// information; texts that end up in logs and error details show those parts as "[redacted]".

#include <QString>
#include <QUrl>

namespace tovik {

// Every URL in the text with its user information and query replaced by "[redacted]".
QString redactUrlsInText(const QString& text);

QString redactedUrl(const QUrl& url);

}  // namespace tovik
