/*
 * Renders a message from static tables: it finds the first catalogue on the parent chain that has
 * the key, picks one variant by count or by name, then joins that variant's literal pieces and
 * arguments. The catalogue that supplied the message also supplies the locale for its plural
 * rules, so fallback text is inflected by its own language. Only the plural rules cache is shared
 * state, and a mutex guards it.
 */
#include "l10n/message_catalogue.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tovik::l10n {
namespace {

// Loads a locale's ICU rules once and keeps them for the life of the process, so the returned
// pointer stays valid after the lock is released. A failed load leaves a null entry, which is
// tried again on the next call.
const icu::PluralRules* pluralRules(const char* locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>> cache;
  std::lock_guard lock(mutex);
  auto& rules = cache[locale];
  if (!rules) {
    UErrorCode status = U_ZERO_ERROR;
    rules.reset(icu::PluralRules::forLocale(icu::Locale(locale), status));
    if (U_FAILURE(status)) rules.reset();
  }
  return rules.get();
}

const MessageVariant* findVariant(const Message& message, std::string_view name) {
  for (const auto& variant : message.variants) {
    if (variant.name == name) return &variant;
  }
  return nullptr;
}

const MessageVariant* findVariant(const Message& message, const QString& name) {
  for (const auto& variant : message.variants) {
    if (QLatin1StringView(variant.name.data(), qsizetype(variant.name.size())) == name) return &variant;
  }
  return nullptr;
}

// Count 21 in Russian with no "=21" form skips the 0 to 2 step and takes "one" from the plural
// rules. Count 2 in English tries "=2", then "two", then its category "other". The result is null
// if even "other" is absent.
const MessageVariant* pluralVariant(const Message& message, const char* locale, qint64 count) {
  // "=N" names one exact count, so a language can word 1 apart from 21 when both are "one".
  const std::string exactName = "=" + std::to_string(count);
  if (const auto* variant = findVariant(message, std::string_view(exactName))) return variant;
  // An exact 0, 1 or 2 takes the matching form when the message gives one, whatever the rules say.
  static constexpr std::string_view exact[] = {"zero", "one", "two"};
  if (count >= 0 && count <= 2) {
    if (const auto* variant = findVariant(message, exact[count])) return variant;
  }
  if (const auto* variant = findVariant(message, pluralCategory(locale, count))) return variant;
  return findVariant(message, std::string_view("other"));
}

const MessageVariant* namedCase(const Message& message, const QString& key) {
  if (const auto* variant = findVariant(message, key)) return variant;
  // For "a.b.c" this looks up "c". Without a dot lastIndexOf gives -1, so mid(0) is the whole key
  // again and the second search finds nothing new.
  return findVariant(message, key.mid(key.lastIndexOf(u'.') + 1));
}

// A case the language lacks is taken from its fallback languages before "other", so a partly
// translated table shows the fallback's name rather than the bare key.
const MessageVariant* selectVariant(const MessageCatalogue& source, const Message& message, int key,
                                    const QString& text) {
  // The walk starts at the catalogue that supplied the message, so its own cases win over those of
  // its parents. The key indexes each table directly and must be in range for all of them.
  for (const auto* catalogue = &source; catalogue; catalogue = catalogue->parent) {
    if (const auto* fallback = catalogue->messages[key]) {
      if (const auto* variant = namedCase(*fallback, text)) return variant;
    }
  }
  return findVariant(message, std::string_view("other"));
}

}  // namespace

std::string_view pluralCategory(const char* locale, qint64 count) {
  static constexpr std::string_view categories[] = {"zero", "one", "two", "few", "many", "other"};
  const auto* rules = pluralRules(locale);
  if (!rules) return "other";
  std::string keyword;
  rules->select(static_cast<double>(count)).toUTF8String(keyword);
  for (auto category : categories) {
    // Returns the view of the static literal, because the keyword string is destroyed when the
    // function returns.
    if (category == keyword) return category;
  }
  return "other";
}

QString formatMessage(const MessageCatalogue& catalogue, int key, std::initializer_list<MessageArgument> arguments) {
  const MessageCatalogue* source = &catalogue;
  const Message* message = nullptr;
  while (source && !(message = source->messages[key])) source = source->parent;
  if (!message || message->variants.empty()) return {};

  const auto argument = [&](int index) -> const MessageArgument* {
    // An index of -1 or one past the arguments gives null. A missing plural count then counts as
    // 0, a missing select text as empty, and a missing inserted parameter adds nothing.
    return index >= 0 && std::size_t(index) < arguments.size() ? arguments.begin() + index : nullptr;
  };
  const MessageVariant* variant = &message->variants.front();
  const auto* selector = argument(message->selector);
  if (message->kind == MessageKind::plural) {
    const auto* count = selector ? std::get_if<qint64>(selector) : nullptr;
    variant = pluralVariant(*message, source->locale, count ? *count : 0);
  } else if (message->kind == MessageKind::select) {
    const auto* text = selector ? std::get_if<QString>(selector) : nullptr;
    variant = selectVariant(*source, *message, key, text ? *text : QString());
  }
  if (!variant) return {};

  QString result;
  for (const auto& piece : variant->pieces) {
    if (piece.parameter < 0) {
      result += QStringView(piece.text.data(), qsizetype(piece.text.size()));
    } else if (const auto* value = argument(piece.parameter)) {
      if (const auto* number = std::get_if<qint64>(value)) {
        result += QString::number(*number);
      } else {
        result += std::get<QString>(*value);
      }
    }
  }
  return result;
}

}  // namespace tovik::l10n
