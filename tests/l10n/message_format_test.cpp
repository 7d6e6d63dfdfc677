// The rendering rules on a small hand-made catalogue, independent of the shipped texts.

#include "l10n/message_catalogue.h"

#include <gtest/gtest.h>

namespace tovik::l10n {
namespace {

// A piece is either fixed text with index -1 or an empty text with the index of the argument to
// insert. With the argument 42 these three pieces give "Hello 42!".
constexpr MessagePiece kHello[] = {{u"Hello ", -1}, {{}, 0}, {u"!", -1}};
constexpr MessageVariant kHelloVariants[] = {{"", kHello}};
// The -1 says that no argument selects a variant; a plain message has a single variant with an
// empty name.
constexpr Message kHelloMessage{MessageKind::plain, -1, kHelloVariants};

constexpr MessagePiece kExactOne[] = {{u"exactly one", -1}};
constexpr MessagePiece kOne[] = {{u"one:", -1}, {{}, 0}};
constexpr MessagePiece kOther[] = {{u"other:", -1}, {{}, 0}};
constexpr MessageVariant kCountVariants[] = {{"=1", kExactOne}, {"one", kOne}, {"other", kOther}};
// The 0 is the index of the argument whose value chooses the variant.
constexpr Message kCountMessage{MessageKind::plural, 0, kCountVariants};

constexpr MessageVariant kOneOtherVariants[] = {{"one", kOne}, {"other", kOther}};
constexpr Message kOneOtherMessage{MessageKind::plural, 0, kOneOtherVariants};

constexpr MessagePiece kGermany[] = {{u"Germany", -1}};
// Prints the argument itself, which is how an unknown region code comes back unchanged.
constexpr MessagePiece kCode[] = {{{}, 0}};
constexpr MessageVariant kRegionVariants[] = {{"DE", kGermany}, {"other", kCode}};
constexpr Message kRegionMessage{MessageKind::select, 0, kRegionVariants};

constexpr MessagePiece kChina[] = {{u"Китай", -1}};
constexpr MessageVariant kRussianRegionVariants[] = {{"CN", kChina}, {"other", kCode}};
constexpr Message kRussianRegionMessage{MessageKind::select, 0, kRussianRegionVariants};

// "own" and "base" are two texts for the same key in different catalogues, so the result shows
// which catalogue answered.
constexpr MessagePiece kOwn[] = {{u"own", -1}};
constexpr MessageVariant kOwnVariants[] = {{"", kOwn}};
constexpr Message kOwnMessage{MessageKind::plain, -1, kOwnVariants};
constexpr MessagePiece kBase[] = {{u"base", -1}};
constexpr MessageVariant kBaseVariants[] = {{"", kBase}};
constexpr Message kBaseMessage{MessageKind::plain, -1, kBaseVariants};

// A message's key is its position in this array, so the arrays of all three catalogues must keep
// the same order and length. In the other two, nullptr marks a message the catalogue lacks.
constexpr const Message* kRoot[] = {&kHelloMessage, &kCountMessage, &kOneOtherMessage, &kRegionMessage, &kBaseMessage};
constexpr const Message* kRussian[] = {nullptr, &kCountMessage, &kOneOtherMessage, &kRussianRegionMessage,
                                       &kOwnMessage};
constexpr const Message* kChinese[] = {nullptr, nullptr, &kOneOtherMessage, nullptr, nullptr};
const MessageCatalogue kRootCatalogue{"en", kRoot, nullptr};
const MessageCatalogue kRussianCatalogue{"ru", kRussian, &kRootCatalogue};
// The chain runs from zh through ru to en. The step through Russian lets the tests tell the
// nearest parent from the root.
const MessageCatalogue kChineseCatalogue{"zh", kChinese, &kRussianCatalogue};

TEST(MessageFormat, NumbersArePlainDecimalAndTextsUnchanged) {
  EXPECT_EQ(formatMessage(kRootCatalogue, 0, {qint64(1234567)}), "Hello 1234567!");
  EXPECT_EQ(formatMessage(kRootCatalogue, 0, {qint64(-42)}), "Hello -42!");
  // An inserted text is not searched for placeholders again, so braces and percent signs in a
  // user's text stay as they are.
  EXPECT_EQ(formatMessage(kRootCatalogue, 0, {QStringLiteral("{x} %1")}), "Hello {x} %1!");
}

TEST(MessageFormat, MissingMessagesComeFromTheParentChain) {
  EXPECT_EQ(formatMessage(kRussianCatalogue, 4, {}), "own");
  EXPECT_EQ(formatMessage(kChineseCatalogue, 4, {}), "own");  // the nearest parent wins
  // Key 0 is missing in both zh and ru, so the search goes two steps up to the root.
  EXPECT_EQ(formatMessage(kChineseCatalogue, 0, {QStringLiteral("you")}), "Hello you!");
}

// The zh catalogue has its own message 2, so Chinese rules apply to it: 21 gives "other:21", where
// its Russian parent would give "one:21".
TEST(MessageFormat, PluralFormChoice) {
  struct Case {
    const MessageCatalogue* catalogue;
    int key;
    qint64 count;
    const char* expected;
  };
  const Case cases[] = {
      // An exact form beats the category; Russian 21 is "one" but not exactly 1.
      {&kRussianCatalogue, 1, 1, "exactly one"},
      {&kRussianCatalogue, 1, 21, "one:21"},
      {&kRussianCatalogue, 1, 11, "other:11"},  // "many" is missing, so "other"
      // Exactly 1 takes "one" even where the rules never give it (Chinese has "other" only).
      {&kChineseCatalogue, 2, 1, "one:1"},
      {&kChineseCatalogue, 2, 21, "other:21"},
      {&kRootCatalogue, 2, 0, "other:0"},
      {&kRootCatalogue, 2, 21, "other:21"},
      {&kRussianCatalogue, 2, 31, "one:31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMessage(*c.catalogue, c.key, {c.count}), c.expected) << c.catalogue->locale << " " << c.count;
  }
}

// "other" prints the whole key even after the last segment was tried, so "DE.x" does not shrink to
// "x". In "DE." the last segment is empty and matches nothing.
TEST(MessageFormat, SelectFallsBackToTheLastSegmentThenOther) {
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"DE", "Germany"},        // the whole key
      {"geoip.DE", "Germany"},  // the part after the last "."
      {"a.b.DE", "Germany"},
      {"DE.x", "DE.x"},  // "other" gives the key back
      {"de", "de"},      // case-sensitive
      {"", ""},
      {"DE.", "DE."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMessage(kRootCatalogue, 3, {QString::fromUtf8(c.key)}), c.expected) << c.key;
  }
}

// Fallback works case by case: Russian has the region message but no DE case, and the parent's
// "Germany" is preferred to Russian's own "other". Only a code unknown along the whole chain, such
// as ZZ, comes back as itself.
TEST(MessageFormat, SelectCaseMissingInALanguageComesFromItsFallback) {
  EXPECT_EQ(formatMessage(kRussianCatalogue, 3, {QStringLiteral("CN")}), u"Китай"_qs);
  EXPECT_EQ(formatMessage(kRussianCatalogue, 3, {QStringLiteral("geoip.DE")}), "Germany");
  EXPECT_EQ(formatMessage(kChineseCatalogue, 3, {QStringLiteral("CN")}), u"Китай"_qs);
  EXPECT_EQ(formatMessage(kRussianCatalogue, 3, {QStringLiteral("ZZ")}), "ZZ");
}

TEST(MessageFormat, PluralCategoriesFollowCldr) {
  // The three arrays are read by one index, so a count added here needs an entry in both others.
  // 11 and 111 are present because Russian makes them "many" although they end in 1.
  const qint64 counts[] = {0, 1, 2, 5, 11, 21, 22, 25, 111};
  const char* english[] = {"other", "one", "other", "other", "other", "other", "other", "other", "other"};
  const char* russian[] = {"many", "one", "few", "many", "many", "one", "few", "many", "many"};
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    EXPECT_EQ(pluralCategory("en", counts[i]), english[i]) << counts[i];
    EXPECT_EQ(pluralCategory("ru", counts[i]), russian[i]) << counts[i];
    EXPECT_EQ(pluralCategory("zh", counts[i]), "other") << counts[i];
  }
}

}  // namespace
}  // namespace tovik::l10n
