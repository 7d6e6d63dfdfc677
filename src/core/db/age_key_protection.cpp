#include "core/db/age_key_protection.h"

#include <QDebug>

#include "core/db/sql_codec.h"
#include "core/db/sqlite_connection.h"
#include "platform/secret_protector.h"

namespace tovik {

namespace {
const QString marker = QStringLiteral("protected:");
}  // namespace

bool AgeKeyProtection::isProtected(const QString& stored) { return stored.startsWith(marker); }

QString AgeKeyProtection::protect(const QString& plainKey) {
  const QByteArray sealed = secretProtector().protect(plainKey.toUtf8());
  return marker + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> AgeKeyProtection::reveal(const QString& stored) {
  if (!isProtected(stored)) return stored;
  const auto decoded =
      QByteArray::fromBase64Encoding(stored.mid(marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  try {
    const auto clear = secretProtector().unprotect(*decoded);
    if (!clear) return std::nullopt;
    return QString::fromUtf8(*clear);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void AgeKeyProtection::protectStoredPlainKeys(SqliteConnection& connection) {
  try {
    const SqlResult plain = connection.query(
        QStringLiteral("SELECT \"id\", \"age_secret_key\" FROM \"subscription\" "
                       "WHERE \"age_secret_key\" IS NOT NULL AND substr(\"age_secret_key\", 1, ?) <> ?"),
        {std::int64_t{marker.size()}, marker});
    if (plain.empty()) return;
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      for (const auto& row : plain.rows()) {
        connection.execute(QStringLiteral("UPDATE \"subscription\" SET \"age_secret_key\" = ? WHERE \"id\" = ?"),
                           {protect(SqlCodec<QString>::read(row.at(1))), row.at(0)});
      }
      connection.execute(QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
      connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
      throw;
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "Age key protection failed:" << error.what();
  }
}

}  // namespace tovik
