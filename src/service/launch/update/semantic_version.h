#pragma once

// Release versions: MAJOR.MINOR.PATCH, optional "-" and pre-release identifiers, optional "+"
// and build identifiers (letters, digits and "-", separated by "."), read from a tag that may
// start with one "v" or "V".

#include <QString>
#include <QStringList>
#include <optional>

namespace tovik {

struct SemanticVersion {
  QString major;
  QString minor;
  QString patch;
  QStringList preRelease;
  QStringList build;
  // The text that was parsed: trimmed, without the leading "v".
  QString text;

  // Nothing when the text (after trimming and dropping one leading "v" or "V") is not a
  // complete version.
  static std::optional<SemanticVersion> parse(const QString& raw);
};

// Negative, zero or positive as a is older than, equal to or newer than b. Numbers compare
// numerically at any length; a release is newer than its pre-releases; with all else equal a
// version with build identifiers is newer than one without.
int compareVersions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tovik
