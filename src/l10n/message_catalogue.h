#pragma once

// The compiled form of the message data files (tables generated at build time) and the one
// routine that renders a message from them.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

namespace tovik::l10n {

// A literal run of a message, or the place of one of its parameters.
struct MessagePiece {
  std::u16string_view text;
  int parameter = -1;  // index of the parameter inserted here, or -1 for literal text
};

// The only text of a plain message, one plural form ("one", "few", "other", ...) or one select case.
struct MessageVariant {
  std::string_view name;
  std::span<const MessagePiece> pieces;
};

enum class MessageKind : std::uint8_t { plain, plural, select };

struct Message {
  MessageKind kind = MessageKind::plain;
  int selector = -1;  // the parameter that chooses the variant of a plural or select message
  std::span<const MessageVariant> variants;
};

// One language's messages indexed by key, null where the language has no text of its own; such a
// message is taken from the parent catalogue.
struct MessageCatalogue {
  const char* locale;  // for the plural rules
  std::span<const Message* const> messages;
  const MessageCatalogue* parent;
};

using MessageArgument = std::variant<qint64, QString>;

// The text of message `key`: numbers in plain ASCII decimal without grouping, texts unchanged.
// A plural message takes an "=N" form for exactly N, else "zero", "one" or "two" for exactly 0, 1
// or 2, else the form of the count's CLDR category in the catalogue that supplied the text, else
// "other". A select message tries the whole key, then the part after its last "." (in the
// language, then in its fallbacks), then "other".
QString formatMessage(const MessageCatalogue& catalogue, int key, std::initializer_list<MessageArgument> arguments);

// The CLDR plural category ("one", "few", "many", "other", ...) of a count in a locale.
std::string_view pluralCategory(const char* locale, qint64 count);

}  // namespace tovik::l10n
