/*
 * Text goes into the column as Base64 and comes back through the reverse step, so encodeData and
 * readFromDbData must change together.
 */
#include "service/connect/raw_editor/xray_raw_db.h"

#include <QByteArray>

namespace tovik::XrayRawDb {

namespace {
// Not yet latency-tested, as every new row.
constexpr std::int64_t kUntestedDelay = 9000;
}  // namespace

std::string readFromDbData(const CoreConfigData& row) {
  if (!row.data || row.data->isEmpty()) return {};
  // Qt's default decoding skips characters outside the Base64 alphabet, so a damaged value gives
  // altered text here, not an error.
  return QByteArray::fromBase64(row.data->toLatin1()).toStdString();
}

QString encodeData(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

CoreConfigCompanion configCompanion(const std::string& name, const std::string& text) {
  CoreConfigCompanion row =
      CoreConfigCompanion::insert(QString::fromStdString(name), QStringLiteral("raw"), QString(), kUntestedDelay, 0);
  row.data = std::optional<QString>(encodeData(text));
  return row;
}

}  // namespace tovik::XrayRawDb
