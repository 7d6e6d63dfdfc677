#pragma once

// What a server list needs from a stored outbound row, read in one pass over its document:
// the display name, the protocol label and the stored description. It gives exactly what
// readOutboundFromDbData followed by outboundDisplayName, outboundProtocolLabel and
// outboundDocumentDescription give, and fails where readOutboundFromDbData fails, but it
// builds no JSON tree, so labelling tens of thousands of rows stays cheap.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct StoredOutboundLabels {
  std::string displayName;
  std::string protocolLabel;
  std::optional<std::string> description;
};

// The same labels as places in memory the reading keeps only while it runs.
struct StoredOutboundLabelViews {
  std::string_view displayName;
  std::string_view protocolLabel;
  std::optional<std::string_view> description;
};

// Fails with a FormatError where readOutboundFromDbData(data, name) would.
StoredOutboundLabels readStoredOutboundLabels(const std::optional<QString>& data, const QString& name);
// The same from the stored document's UTF-8 bytes as the database holds them (null: no document),
// without a UTF-16 copy of it.
StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, const QString& name);
// The same with the row's name as the database's UTF-8 bytes.
StoredOutboundLabels readStoredOutboundLabels(std::optional<std::string_view> data, std::string_view name);
// The same handed to `use` in place, before the call returns: a reader of many rows that copies
// the labels elsewhere makes no strings of them on the way.
void readStoredOutboundLabels(std::optional<std::string_view> data, std::string_view name,
                              const std::function<void(const StoredOutboundLabelViews&)>& use);

}  // namespace tovik
