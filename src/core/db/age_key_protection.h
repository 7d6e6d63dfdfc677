#pragma once

// The stored form of a subscription's age secret key: protected for the current user through
// the platform's secret protector and kept as text: "protected:", the name of the key that
// sealed it and a colon when the platform has several keys, then the Base64 of the protected
// bytes. A value is opened with the key that sealed it, whichever key the platform would seal
// with now. Keys of older files are plain text; they read as they are and are protected at the
// next opening of the file.

#include <QString>
#include <optional>

namespace tovik {

class SqliteConnection;

class AgeKeyProtection {
 public:
  // What a stored text reads as: the key, or nothing; `unreadable` tells a protected value that
  // cannot be opened now (its key is unavailable, or it comes from another account) from no key.
  struct Reading {
    std::optional<QString> key;
    bool unreadable = false;
  };

  // The stored text of a plain key; fails when the platform cannot protect it (a key is never
  // stored in the clear).
  static QString protect(const QString& plainKey);
  static Reading read(const QString& stored);
  static bool isProtected(const QString& stored);

  // Protects every plain key of the file in one transaction. A failure is logged without the
  // key and leaves the keys as they were, for the next opening to try again.
  static void protectStoredPlainKeys(SqliteConnection& connection);
};

}  // namespace tovik
