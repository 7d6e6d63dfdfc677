/*
 * Checks that reading a stored row's labels in one pass gives what the full reading gives: the
 * same display name, protocol label and description, or the same refusal. A JSON document goes
 * through stored() into Base64 and then to both byFullReading and byOnePass, which turn a
 * FormatError into an empty optional, so refusals compare like results. Three tests feed that
 * path: a table of hand-made rows, documents changed at random, and Base64 texts with one letter
 * replaced. The expected values there are computed from the full reading, not written down. The
 * last test instead holds protocolLabelOfTags against written labels.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <iterator>
#include <random>
#include <string>

#include "core/errors/errors.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/servers/outbound/stored_outbound_labels.h"

namespace tovik {
namespace {

// What the labels must equal: the full reading of the row, then the three label functions.
std::optional<StoredOutboundLabels> byFullReading(const std::optional<QString>& data, const QString& name) {
  // Only FormatError counts as a refusal; an exception of another type leaves the helper and fails
  // the test instead of passing for an unreadable row.
  try {
    // This comes first because two of the labels are taken from its result; when it throws, no
    // label is built and the whole row counts as refused.
    const Json outbound = readOutboundFromDbData(data, name);
    StoredOutboundLabels labels;
    labels.displayName = outboundDisplayName(outbound);
    labels.protocolLabel = outboundProtocolLabel(outbound);
    // The description is read from the stored text itself, not from the parsed outbound: in these
    // documents it lies under "meta", beside "outbounds". Absent data is handed on as an empty
    // optional, so it stays distinct from an empty text.
    labels.description =
        outboundDocumentDescription(data ? std::optional<std::string>(data->toStdString()) : std::nullopt);
    return labels;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// Catches the same single exception type as byFullReading. The two must stay alike, or a refusal
// on one side would show up as a crash or as a false difference.
std::optional<StoredOutboundLabels> byOnePass(const std::optional<QString>& data, const QString& name) {
  try {
    return readStoredOutboundLabels(data, name);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// Takes raw bytes, not text, so documents with broken UTF-8 reach the readers unchanged; the
// Base64 letters are plain ASCII, which makes the Latin-1 conversion exact.
QString stored(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

// Arrays nested `depth` deep.
std::string nested(int depth) {
  // nested(2) is "[[]]". What encloses the value adds to its depth: nested(511) as a member of the
  // root object makes 512 levels, and nested(509) inside an outbound makes the same 512, counting
  // the root, the "outbounds" array and the outbound object.
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// Works on its own copy, so the caller's text keeps its padding. A 40-letter text ending in "=="
// comes back with 38 letters.
QString withoutPadding(QString text) { return text.remove(QLatin1Char('=')); }

// The first padding character moved one place forward, over the last data character.
QString paddingInside(QString text) {
  // The text must hold a padding character with a letter before it, as indexOf gives -1 otherwise.
  // For the 28-byte document below, the 40 letters end in "fQ==" and the first "=" is at 38, so
  // the ending becomes "f=A=" and the length stays 40.
  const qsizetype at = text.indexOf(QLatin1Char('='));
  text[at - 1] = QLatin1Char('=');
  text[at] = QLatin1Char('A');
  return text;
}

// The last data character before "==" carries four unused bits; here they are not zero.
QString spareBitsSet(QString text) {
  // In the ending "fQ==" the letter Q stands for 010000, whose last four bits belong to no byte.
  // The next letter, R, is 010001: the same data bits with a spare bit set. With "==" the letter
  // here can only be A, Q, g or w, so the one after it is still in the Base64 alphabet.
  const qsizetype at = text.indexOf(QLatin1Char('=')) - 1;
  text[at] = text[at] == QLatin1Char('A') ? QLatin1Char('B') : QChar(text[at].unicode() + 1);
  return text;
}

// To add a case, give only the input and a name for it; whether the row is readable and what its
// labels are comes from the full reading.
TEST(StoredOutboundLabelsTest, EqualTheFullReading) {
  // Far past the limit rather than just over it: with the root, the array and the outbound around
  // it, the value reaches 603 levels. The exact edges are tried by the nested() cases further
  // down.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // 28 bytes: its Base64 ends in "==".
  const QString padded = stored(R"({"outbounds":[{"tag":"tt"}]})");
  // The cases that reshape this text count on two padding characters. If an edit to the document
  // changed its length to a multiple of three, paddingInside and spareBitsSet would find no "="
  // and index outside the text.
  ASSERT_TRUE(padded.endsWith(QStringLiteral("==")));
  struct Case {
    // Printed with a failed check, as the only hint to which row of the table it was.
    const char* what;
    // An empty optional is a row without stored data, while an empty QString is data with nothing
    // in it; the table has a case for each.
    std::optional<QString> data;
    // The row's own name, handed to both readers next to the data; cases with and without "tag" or
    // "name" members show when it matters.
    QString name;
  } cases[] = {
      {"typical",
       stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"tcp","security":"reality"},)"
              R"("tag":"🇩🇪 Berlin"}],"meta":{"serverDescription":"  Near  "}})"),
       QStringLiteral("row")},
      {"no tag: its name", stored(R"({"outbounds":[{"protocol":"trojan","name":"Named"}]})"), QStringLiteral("row")},
      {"no tag, empty name: the row name", stored(R"({"outbounds":[{"protocol":"trojan","name":""}]})"),
       QStringLiteral("row")},
      {"no tag, no row name: the protocol", stored(R"({"outbounds":[{"protocol":"trojan"}]})"), QString()},
      {"empty tag kept: the protocol", stored(R"({"outbounds":[{"tag":"","protocol":"ss"}]})"), QStringLiteral("row")},
      {"tag not a text", stored(R"({"outbounds":[{"tag":5,"protocol":"ss"}]})"), QStringLiteral("row")},
      {"later members win", stored(R"({"outbounds":[{"tag":"a","tag":"b","protocol":"x","protocol":7}]})"),
       QStringLiteral("row")},
      {"later stream settings replace earlier ones",
       stored(R"({"outbounds":[{"streamSettings":{"network":"ws"},"streamSettings":{"security":"tls"}}]})"), QString()},
      {"stream settings not an object", stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":"tcp"}]})"),
       QString()},
      {"security none",
       stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":{"network":"ws","security":"none"}}]})"),
       QString()},
      {"nested keys of the same names are not read",
       stored(R"({"outbounds":[{"settings":{"tag":"inner","protocol":"p","outbounds":[]},"protocol":"http"}],)"
              R"("x":{"meta":{"serverDescription":"no"}}})"),
       QString()},
      {"later outbounds replace earlier ones",
       stored(R"({"outbounds":[{"tag":"first"}],"outbounds":[{"protocol":"second"}]})"), QString()},
      {"blank description", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"serverDescription":"   "}})"), QString()},
      {"description not a text", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"serverDescription":1}})"), QString()},
      {"byte order mark",
       stored("\xEF\xBB\xBF"
              R"({"outbounds":[{"tag":"t"}]})"),
       QString()},
      {"two outbounds", stored(R"({"outbounds":[{"tag":"a"},{"tag":"b"}]})"), QString()},
      {"no outbounds", stored(R"({"meta":{}})"), QString()},
      {"outbound not an object", stored(R"({"outbounds":["vless"]})"), QString()},
      {"root not an object", stored(R"([{"outbounds":[]}])"), QString()},
      {"number too large", stored(R"({"outbounds":[{"tag":"t","port":1e400}]})"), QString()},
      {"too deep", stored(R"({"outbounds":[{"tag":"t","x":)" + deep + "}]}"), QString()},
      {"broken JSON", stored(R"({"outbounds":[{"tag":"t"})"), QString()},
      {"invalid UTF-8", stored("{\"outbounds\":[{\"tag\":\"\xC3\x28\"}]}"), QString()},
      {"escaped keys and texts",
       stored(R"({"out\u0062ounds":[{"t\u0061g":"caf\u00e9 \"x\"","protocol":"vl\u0065ss"}],)"
              R"("meta":{"server\u0044escription":"d\u00e9"}})"),
       QString()},
      {"white space everywhere",
       stored(
           " {\n \"outbounds\" : [ { \"protocol\" : \"ss\" , \"streamSettings\" : { \"network\" : \"ws\" } } ] } \r\n"),
       QString()},
      {"empty outbounds", stored(R"({"outbounds":[]})"), QString()},
      {"text after the document", stored(R"({"outbounds":[{"tag":"t"}]} x)"), QString()},
      {"a large number in a member not read", stored(R"({"outbounds":[{"tag":"t","port":2e308}]})"), QString()},
      {"a tiny number in a member not read", stored(R"({"outbounds":[{"tag":"t","port":1e-400}]})"), QString()},
      {"a broken second outbound", stored(R"({"outbounds":[{"tag":"t"},{"tag":}]})"), QString()},
      {"not Base64", QStringLiteral("%%%"), QString()},
      // The depth limit counts from the root wherever the deep value lies: at the limit it reads,
      // one beyond it fails.
      {"at the limit in a root member", stored(R"({"outbounds":[{"tag":"t"}],"x":)" + nested(511) + "}"), QString()},
      {"beyond it in a root member", stored(R"({"outbounds":[{"tag":"t"}],"x":)" + nested(512) + "}"), QString()},
      {"at the limit in the outbound", stored(R"({"outbounds":[{"tag":"t","x":)" + nested(509) + "}]}"), QString()},
      {"beyond it in the outbound", stored(R"({"outbounds":[{"tag":"t","x":)" + nested(510) + "}]}"), QString()},
      {"at the limit in stream settings", stored(R"({"outbounds":[{"streamSettings":{"x":)" + nested(508) + "}}]}"),
       QString()},
      {"beyond it in stream settings", stored(R"({"outbounds":[{"streamSettings":{"x":)" + nested(509) + "}}]}"),
       QString()},
      {"at the limit in a second outbound", stored(R"({"outbounds":[{"tag":"t"},)" + nested(510) + "]}"), QString()},
      {"beyond it in a second outbound", stored(R"({"outbounds":[{"tag":"t"},)" + nested(511) + "]}"), QString()},
      {"at the limit in meta", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"x":)" + nested(510) + "}}"), QString()},
      {"beyond it in meta", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"x":)" + nested(511) + "}}"), QString()},
      {"beyond it as a root", stored(nested(513)), QString()},
      {"invalid UTF-8 in a member not read", stored("{\"outbounds\":[{\"tag\":\"t\",\"x\":\"\xED\xA0\x80\"}]}"),
       QString()},
      {"invalid UTF-8 outside a text", stored("{\"outbounds\":[{\"tag\":\"t\"}]}\xC3"), QString()},
      // Stored texts in other Base64 shapes: each reads as the full reading reads it.
      {"Base64 without its padding", withoutPadding(padded), QString()},
      {"Base64 with a padding inside", paddingInside(padded), QString()},
      {"Base64 with three paddings", padded + QStringLiteral("="), QString()},
      {"Base64 with spare bits set", spareBitsSet(padded), QString()},
      {"Base64 with a line break", padded.first(4) + QStringLiteral("\n") + padded.sliced(4), QString()},
      {"Base64 of the URL alphabet", padded.first(4) + QStringLiteral("-") + padded.sliced(5), QString()},
      {"Base64 of one group too short", padded.first(padded.size() - 1), QString()},
      {"empty", QString(), QString()},
      {"absent", std::nullopt, QString()},
      // Rows read one after another whose protocol labels differ in one part each.
      {"label of three parts",
       stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"ws","security":"tls"}}]})"), QString()},
      {"another security",
       stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"ws","security":"reality"}}]})"),
       QString()},
      {"another network",
       stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"grpc","security":"reality"}}]})"),
       QString()},
      {"another protocol",
       stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":{"network":"grpc","security":"reality"}}]})"),
       QString()},
      {"the parts moved between places",
       stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":{"network":"reality","security":"grpc"}}]})"),
       QString()},
  };
  // Runs in table order, which the closing group of label cases needs: each of them is read right
  // after the row it differs from.
  for (const Case& c : cases) {
    const auto expected = byFullReading(c.data, c.name);
    const auto actual = byOnePass(c.data, c.name);
    // Has to be an ASSERT: the lines below dereference both optionals, and that is valid only once
    // they are known to agree.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << c.what;
    // Both readers refused the row, which is agreement, and there are no labels to compare.
    if (!expected) continue;
    EXPECT_EQ(actual->displayName, expected->displayName) << c.what;
    EXPECT_EQ(actual->protocolLabel, expected->protocolLabel) << c.what;
    EXPECT_EQ(actual->description, expected->description) << c.what;
  }
}

// Documents changed at random, byte by byte and by pieces that matter to the reading (quotes,
// brackets, escapes, bytes of broken UTF-8, members the labels read), read both ways.
TEST(StoredOutboundLabelsTest, EqualTheFullReadingOnMutatedDocuments) {
  // Valid documents to start from, differing in what the labels depend on: one has a tag, stream
  // settings and a description, one has a name but no tag, and one puts "meta" ahead of two
  // outbounds.
  const std::string seeds[] = {
      R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"a","port":443}]},)"
      R"("streamSettings":{"network":"tcp","security":"reality"},"tag":"\u00e9 t"}],"meta":{"serverDescription":" d "}})",
      R"({"outbounds":[{"name":"n","protocol":"trojan","streamSettings":{"network":"ws"}}]})",
      R"({"meta":{"serverDescription":"x"},"outbounds":[{"tag":"a"},{"tag":"b"}],"other":[[1,2.5e3,true,null]]})",
  };
  // Among them are an escape cut short, a lone surrogate both as an escape and as bytes, a lead
  // byte without its follower, a whole four-byte character, a number beyond the range of a double
  // and a raw control character. The member pieces can produce repeated keys or open brackets that
  // nothing closes.
  const std::string pieces[] = {"\"",
                                "{",
                                "}",
                                "[",
                                "]",
                                ",",
                                ":",
                                "\\",
                                "\\u12",
                                "\\ud800",
                                "\xC3",
                                "\xED\xA0\x80",
                                "\xF0\x9F\x98\x80",
                                " ",
                                "1e400",
                                "\"tag\":",
                                "\"outbounds\":[",
                                "\"meta\":{",
                                "\x01"};
  // The fixed seed makes a failure repeatable with the same standard library. Another library may
  // turn the same generator output into other picks, since the distribution's method is not fixed
  // by the standard.
  std::mt19937 random(2024);
  // Gives 0 to bound - 1. The bound must be at least 1, because 0 would wrap around to the largest
  // size_t.
  const auto pick = [&](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[pick(std::size(seeds))];
    // One to three changes, each made to the result of the one before, so a later change can land
    // inside a piece just inserted.
    for (std::size_t changes = 1 + pick(3); changes > 0; --changes) {
      // The extra place is the end of the text. It lets a piece be appended, and keeps the bound
      // at 1 even if the text has become empty.
      const std::size_t at = pick(text.size() + 1);
      switch (pick(3)) {
        case 0: text.insert(at, pieces[pick(std::size(pieces))]); break;
        // Removes one to three bytes, fewer near the end: erase stops at the end of the text, and
        // at the very end it removes nothing.
        case 1: text.erase(at, 1 + pick(3)); break;
        default:
          // At the end there is no byte to replace, so this change is then left out and the round
          // goes on.
          if (at < text.size()) text[at] = static_cast<char>(pick(256));
          break;
      }
    }
    // Encoded only after the changes, so the Base64 is well formed in every round and the
    // differences sought here lie in reading the JSON and its UTF-8.
    const QString data = stored(text);
    // Even rounds have a row name and odd rounds have none, so both ways of falling back are met
    // by changed documents.
    const QString name = round % 2 == 0 ? QStringLiteral("row") : QString();
    const auto expected = byFullReading(data, name);
    const auto actual = byOnePass(data, name);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << text;
    if (!expected) continue;
    // Counts the rounds in which labels were really compared, for the check after the loop.
    ++read;
    EXPECT_EQ(actual->displayName, expected->displayName) << text;
    EXPECT_EQ(actual->protocolLabel, expected->protocolLabel) << text;
    EXPECT_EQ(actual->description, expected->description) << text;
  }
  // Guards the test itself: if nearly every document were refused, the rounds would agree without
  // comparing a label. More than a tenth of the 4000 must be readable.
  EXPECT_GT(read, 400) << "the mutations should leave many documents readable";
}

// Stored texts with one letter replaced by every byte value, at places all over the Base64 text
// (the blocks read sixteen letters at a time, the letters after them, the last group), for texts
// of several lengths: each reads as the full reading reads it, good letters and bad alike.
TEST(StoredOutboundLabelsTest, EqualTheFullReadingWithAnyByteInTheBase64) {
  // The documents are 80 to 83 bytes long, which gives Base64 texts of 108, 108, 112 and 112
  // letters with one, no, two and one padding characters, so all the possible endings are covered.
  std::vector<QString> texts;
  for (int extra = 0; extra < 4; ++extra) {
    texts.push_back(stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"ws"},"tag":"T)" +
                           std::string(static_cast<std::size_t>(extra), 'x') + R"("}]})"));
  }
  for (const QString& text : texts) {
    std::vector<qsizetype> places;
    // Trying every place would multiply the 256 readings made for each. Of the first sixteen
    // letters, places 0, 1, 3, 10, 14 and 15 are taken; the last 25 letters are all taken, which
    // in a text of 108 means from place 83 on.
    for (qsizetype at = 0; at < text.size(); ++at) {
      // Both ends of each block and of the letters after the last, and a few places inside.
      if (at % 16 < 2 || at % 16 > 13 || at + 26 > text.size() || at % 7 == 3) places.push_back(at);
    }
    for (const qsizetype at : places) {
      // Counts in an int, since a char could not reach 256 to end the loop. One of the values is
      // the letter already there, so the unchanged text is read too.
      for (int byte = 0; byte < 256; ++byte) {
        // A fresh copy for each value, so exactly one place differs from the good text.
        QByteArray bytes = text.toLatin1();
        bytes[at] = static_cast<char>(byte);
        // As the database holds it: the replaced byte as a Latin-1 letter, written as UTF-8.
        const QString data = QString::fromLatin1(bytes);
        const auto expected = byFullReading(data, QStringLiteral("row"));
        const auto actual = byOnePass(data, QStringLiteral("row"));
        // Some replacements spoil the Base64 or the JSON and others only alter a letter of a
        // label; the full reading decides which, and the message names the byte and its place.
        ASSERT_EQ(actual.has_value(), expected.has_value()) << "byte " << byte << " at " << at;
        if (!expected) continue;
        EXPECT_EQ(actual->displayName, expected->displayName) << "byte " << byte << " at " << at;
        // These documents have no "meta" member, where the descriptions of the other tests come
        // from, so the comparison ends with the protocol label.
        EXPECT_EQ(actual->protocolLabel, expected->protocolLabel) << "byte " << byte << " at " << at;
      }
    }
  }
}

// The label: the tags upper-cased and trimmed, empty parts and NONE dropped, joined by " | ";
// plain ASCII and other texts alike.
TEST(StoredOutboundLabelsTest, ProtocolLabelsOfTags) {
  // Only commas separate tags: "a|b,c d" has two parts and keeps its inner bar and space. The
  // sharp s becomes "SS", so upper-casing can lengthen a part, and a no-break space is trimmed
  // like a plain one. That literal is split before its "e" because the hex escape would otherwise
  // take the letter in as a digit.
  const struct Case {
    std::string tags;
    // Empty when no part is left, as for "none,None,NONE" or ",,", with no stray separator.
    std::string label;
  } cases[] = {
      {"vless,tcp,reality", "VLESS | TCP | REALITY"},
      {" vmess , ws\t,\r\ntls ", "VMESS | WS | TLS"},
      {"trojan,,none", "TROJAN"},
      {"none,None,NONE", ""},
      {"", ""},
      {",,", ""},
      {"ss,grpc,", "SS | GRPC"},
      {"a|b,c d", "A|B | C D"},
      {"stra\xC3\x9F"
       "e,\xC3\xA9t\xC3\xA9",
       "STRASSE | \xC3\x89T\xC3\x89"},
      {"\xC2\xA0vless\xC2\xA0,tcp", "VLESS | TCP"},
  };
  // Expectations do not stop the loop, so one run reports every wrong label along with its tags.
  for (const Case& c : cases) EXPECT_EQ(protocolLabelOfTags(c.tags), c.label) << c.tags;
}

}  // namespace
}  // namespace tovik
