#pragma once

// What a server list shows for one row: its name without the leading icon and without a
// share-link description, the icon, the protocol label, whether the row can be chosen at all,
// its type and its description.

#include <QString>
#include <optional>
#include <string_view>
#include <utility>

#include "core/db/core_config_row.h"
#include "service/servers/outbound/stored_outbound_labels.h"

namespace tovik {

struct ServerDisplay {
  QString name;
  QString icon;
  QString protocol;
  bool selectable = false;
  QString type;
  QString description;

  // Reads the row's stored document; a row whose document cannot be read shows its row name,
  // is not selectable and shows no protocol.
  static ServerDisplay fromRow(const CoreConfigData& row);
  // The same for a row whose stored document is given apart, as the database's UTF-8 bytes (null:
  // no document); the row's own document is not read.
  static ServerDisplay fromStored(const CoreConfigData& row, std::optional<std::string_view> data);
  // The same from the labels read from the row's stored document (none: it could not be read),
  // for a row that is no provider configuration.
  static ServerDisplay fromLabels(const CoreConfigData& row, const std::optional<StoredOutboundLabels>& labels);

  bool operator==(const ServerDisplay&) const = default;
};

// A leading flag (two regional-indicator letters) or run of pictographs, and the rest with its
// leading white space removed; an empty icon and the text unchanged without one.
std::pair<QString, QString> splitLeadingIcon(const QString& text);
// The same as places in the text (an empty icon and the whole text without one).
std::pair<QStringView, QStringView> splitLeadingIconView(QStringView text);

// An equal text that shares its buffer with earlier equal short texts (types, protocol labels,
// icons), so that many rows hold one copy of each.
QString internedText(const QString& text);

}  // namespace tovik
