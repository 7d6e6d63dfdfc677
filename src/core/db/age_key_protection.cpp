/*
 * Converts age secret keys between plain text and the marked, sealed text kept in the subscription
 * table. The marker prefix tells the two apart: read returns unmarked text unchanged and opens
 * marked text, while protectStoredPlainKeys rewrites unmarked rows through protect. Errors differ
 * by path, since protect lets them reach its caller and read reports them in its result.
 */
#include "core/db/age_key_protection.h"

#include <QDebug>
#include <atomic>

#include "core/db/sql_codec.h"
#include "core/db/sqlite_connection.h"
#include "core/interfaces/secret_protector.h"

namespace tovik {

namespace {
const QString marker = QStringLiteral("protected:");
}  // namespace

bool AgeKeyProtection::isProtected(const QString& stored) { return stored.startsWith(marker); }

QString AgeKeyProtection::protect(const QString& plainKey) {
  SecretProtector& protector = secretProtector();
  const QString source = protector.sealingSource();
  const QByteArray sealed = protector.protect(plainKey.toUtf8());
  // With a source named k1 the text is "protected:k1:<Base64>", without one "protected:<Base64>".
  // read splits at the first colon, so a source name must not contain one.
  const QString tag = source.isEmpty() ? QString() : source + QLatin1Char(':');
  return marker + tag + QString::fromLatin1(sealed.toBase64());
}

AgeKeyProtection::Reading AgeKeyProtection::read(const QString& stored) {
  if (!isProtected(stored)) return {stored, false};
  // Base64 has no colon, so a colon ends the name of the sealing key.
  QString body = stored.mid(marker.size());
  std::optional<QString> source;
  if (const auto colon = body.indexOf(QLatin1Char(':')); colon >= 0) {
    source = body.left(colon);
    body = body.mid(colon + 1);
  }
  // Strict decoding makes damaged text unreadable at once; the default mode would skip invalid
  // characters and pass on altered bytes.
  const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {std::nullopt, true};
  try {
    SecretProtector& protector = secretProtector();
    const auto clear = source ? protector.unprotectWith(*source, *decoded) : protector.unprotect(*decoded);
    if (clear) return {QString::fromUtf8(*clear), false};
  } catch (const std::exception&) {
  }
  // One flag for the whole process, so many unreadable rows give a single warning; exchange lets
  // just one thread log it.
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) {
    qWarning().noquote() << "An age secret key cannot be unprotected with the key"
                         << source.value_or(QStringLiteral("of this account")) << "; it is kept as stored";
  }
  return {std::nullopt, true};
}

void AgeKeyProtection::protectStoredPlainKeys(SqliteConnection& connection) {
  try {
    const SqlResult plain = connection.query(
        QStringLiteral("SELECT \"id\", \"age_secret_key\" FROM \"subscription\" "
                       "WHERE \"age_secret_key\" IS NOT NULL AND substr(\"age_secret_key\", 1, ?) <> ?"),
        {std::int64_t{marker.size()}, marker});
    // Leaves before BEGIN IMMEDIATE, so a file without plain keys takes no write lock.
    if (plain.empty()) return;
    connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      for (const auto& row : plain.rows()) {
        connection.execute(QStringLiteral("UPDATE \"subscription\" SET \"age_secret_key\" = ? WHERE \"id\" = ?"),
                           {protect(SqlCodec<QString>::read(row.at(1))), row.at(0)});
      }
      connection.execute(QStringLiteral("COMMIT TRANSACTION"));
    } catch (...) {
      // Also reached when protect throws, which undoes the rows already updated.
      connection.execute(QStringLiteral("ROLLBACK TRANSACTION"));
      throw;
    }
  } catch (const std::exception& error) {
    qWarning().noquote() << "Age key protection failed:" << error.what();
  }
}

}  // namespace tovik
