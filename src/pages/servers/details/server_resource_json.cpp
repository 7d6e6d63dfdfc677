/*
 * Turns a database row into the text to display, or throws when nothing readable is stored.
 * Outbound rows are rebuilt from the row; others are decoded from Base64 and checked.
 */
#include "pages/servers/details/server_resource_json.h"

#include <QByteArray>
#include <QStringDecoder>

#include "core/errors/errors.h"
#include "core/tools/json.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

QString serverResourceJsonText(const CoreConfigData& row) {
  if (row.type == QStringLiteral("outbound")) {
    return QString::fromStdString(writeJsonIndented(readOutboundFromRow(row)));
  }
  if (!row.data || row.data->trimmed().isEmpty()) throw FormatError("Configuration database data is empty");
  const auto decoded = QByteArray::fromBase64Encoding(row.data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || (*decoded).isEmpty()) throw FormatError("Configuration database data is empty");
  // Stateless makes a character cut off at the end an error instead of input still awaited.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Decoding happens on conversion to QString, so hasError means something only after this line.
  const QString text = utf8.decode(*decoded);
  if (utf8.hasError()) throw FormatError("Invalid UTF-8 data");
  if (!parseJson((*decoded).toStdString()).is_object()) throw FormatError("Configuration root must be a JSON object");
  return text;
}

}  // namespace tovik
