#pragma once

// The members of the release feed's latest-release object that the update check uses.

#include <QString>
#include <QUrl>
#include <optional>

#include "core/tools/json.h"

namespace tovik {

struct GitHubRelease {
  QString tagName;
  QString body;
  QUrl htmlUrl;

  // Nothing when the object is not an acceptable release: "tag_name" must be a non-empty
  // text; "html_url", when a non-empty text, must be a valid URI (else `releasePage` is used);
  // "body" is "" when absent or not a text.
  static std::optional<GitHubRelease> fromJson(const Json& object, const QUrl& releasePage);
};

}  // namespace tovik
