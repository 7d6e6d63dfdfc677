#pragma once

// The stored form of a subscription's age secret key: protected for the current user through
// the platform's secret protector and kept as text ("protected:" and the Base64 of the
// protected bytes). Keys of older files are plain text; they read as they are and are stored
// protected when written again, or right after an upgrade of the file.

#include <QString>
#include <optional>

namespace tovik {

class SqliteConnection;

class AgeKeyProtection {
 public:
  // The stored text of a plain key; fails when the platform cannot protect it (a key is never
  // stored in the clear).
  static QString protect(const QString& plainKey);
  // The plain key of a stored text: an unprotected value as it is; nothing when a protected
  // value cannot be unprotected (for example a file copied from another account).
  static std::optional<QString> reveal(const QString& stored);
  static bool isProtected(const QString& stored);

  // Protects every plain key of the file in one transaction. A failure is logged without the
  // key and leaves the keys as they were.
  static void protectStoredPlainKeys(SqliteConnection& connection);
};

}  // namespace tovik
