/*
 * Picks the release members out of parsed JSON and refuses the whole release when its tag or page
 * address is unusable.
 */
#include "service/launch/update/git_hub_release.h"

namespace tovik {

namespace {

// Folds absent and wrongly typed into one result; the caller decides whether that is fatal, as for
// the tag, or not, as for the body.
std::optional<QString> textMember(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<GitHubRelease> GitHubRelease::fromJson(const Json& object, const QUrl& releasePage) {
  if (!object.is_object()) return std::nullopt;
  const std::optional<QString> tag = textMember(object, "tag_name");
  if (!tag || tag->isEmpty()) return std::nullopt;
  GitHubRelease release;
  release.tagName = *tag;
  release.body = textMember(object, "body").value_or(QString());
  release.htmlUrl = releasePage;
  // Absent, null and "" keep releasePage, while a number or a malformed address rejects the
  // release.
  if (const auto it = object.find("html_url"); it != object.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    if (!text.isEmpty()) {
      const QUrl url(text, QUrl::StrictMode);
      if (!url.isValid()) return std::nullopt;
      release.htmlUrl = url;
    }
  }
  return release;
}

}  // namespace tovik
