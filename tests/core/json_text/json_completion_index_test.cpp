// The completion that keeps the tokens of the last text and reads the document's shape from a
// compact index must answer exactly what a full scan answers, for every caret position and
// after any sequence of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "core/tools/json_tokens/json_token_index.h"
#include "core/tools/json_tokens/json_tokens.h"
#include "full_scan_completion.h"
#include "service/shared/json_editing/json_editing.h"

namespace tovik {
namespace {

using Kind = JsonEditorKind;
using testing_support::completeByFullScan;

constexpr Kind kKinds[] = {Kind::raw, Kind::outbound, Kind::customRouting, Kind::advancedRouting};
const QStringList kDomains{"geosite:cn", "geosite:geolocation-cn", "geosite:apple", "ext:mine.dat:ads"};
const QStringList kIps{"geoip:private", "geoip:cn", "ext:mine.dat:lan"};

std::string describe(const std::vector<JsonCompletion>& completions) {
  std::string text;
  for (const auto& c : completions) {
    text += c.value.toStdString() + "[" + std::to_string(c.start) + "," + std::to_string(c.end) + ") ";
  }
  return text;
}

// Compares the two at one caret; true when the answer had suggestions.
bool expectSameAt(const QString& text, qsizetype offset, Kind kind) {
  const auto fast = JsonEditing::complete(text, offset, kind, kDomains, kIps);
  const auto full = completeByFullScan(text, offset, kind, kDomains, kIps);
  EXPECT_EQ(fast, full) << "offset " << offset << " kind " << static_cast<int>(kind) << "\nfast: " << describe(fast)
                        << "\nfull: " << describe(full) << "\ntext: " << text.toStdString();
  return !full.empty();
}

void expectSameTokens(const JsonTokenIndex& index, const QString& text) {
  const auto expected = scanJsonTokens(text);
  ASSERT_EQ(index.size(), expected.size()) << text.toStdString();
  for (std::size_t i = 0; i < index.size(); ++i) {
    const auto t = index.token(i);
    const auto& e = expected[i];
    const bool same = t.kind == e.kind && t.start == e.start && t.end == e.end && t.complete == e.complete;
    if (!same || index.value(i) != expected.value(i)) {
      FAIL() << "token " << i << " at " << e.start << " differs in " << text.toStdString();
    }
  }
  const auto containers = std::count_if(expected.begin(), expected.end(), [](const JsonToken& t) {
    return t.kind == JsonTokenKind::objectStart || t.kind == JsonTokenKind::arrayStart;
  });
  const auto strings = std::count_if(expected.begin(), expected.end(),
                                     [](const JsonToken& t) { return t.kind == JsonTokenKind::string; });
  EXPECT_EQ(index.containerCount(), static_cast<std::size_t>(containers));
  EXPECT_EQ(index.stringCount(), static_cast<std::size_t>(strings));
}

const QString kConfiguration = QString::fromUtf8(R"({
  "log": {"loglevel": "warning"},
  "inbounds": [{"tag": "tunIn", "protocol": "tun", "settings": {"mtu": 1500}, "sniffing": {"destOverride": ["http", "tls"]}},
               {"tag": "app-entry-1", "protocol": "socks", "settings": {"auth": "noauth", "udp": true}}],
  "outbounds": [
    {"tag": "proxy", "protocol": "vless", "settings": {"vnext": [{"address": "a.example", "port": 443,
      "users": [{"id": "u", "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
     "streamSettings": {"network": "tcp", "security": "reality", "realitySettings": {"serverName": "s", "publicKey": "k"},
       "sockopt": {"dialerProxy": "loop", "domainStrategy": "UseIP"}, "finalmask": {"udp": [{"type": "noise", "settings": {"noise": [{"type": "str"}]}}]}}},
    {"tag": "loop", "protocol": "loopback", "settings": {"inboundTag": "back"}},
    {"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "AsIs", "finalRules": [{"action": "allow", "ip": ["geoip:private"]}]}},
    {"tag": "dns-out", "protocol": "dns", "settings": {"rules": [{"action": "hijack", "domain": ["geosite:cn"]}, {"action": "direct"}]}}
  ],
  "dns": {"tag": "dnsIn", "servers": [{"address": "1.1.1.1", "tag": "cf", "domains": ["geosite:apple"], "expectedIPs": ["geoip:cn"]}]},
  "routing": {"domainStrategy": "IPIfNonMatch",
    "rules": [{"outboundTag": "proxy", "inboundTag": ["tunIn", "app-entry-1"], "domain": ["geosite:geolocation-cn"], "ip": ["geoip:cn"], "balancerTag": "b1"}],
    "balancers": [{"tag": "b1", "selector": ["proxy"], "strategy": {"type": "leastPing"}}]}
})");

// Documents that exercise the tolerant reading: strings and escapes, commas, nested arrays,
// broken and repeated structure, surrogate pairs and lone surrogates.
std::vector<QString> documents() {
  std::vector<QString> docs{
      kConfiguration,
      R"({"outbounds": [{"protocol": "vl", "settings": {"vnext": [{"users": [{"id": "x", "fl"}]}]}}]})",
      R"({"routing": {"rules": [{"domain": ["geosite:c", " CN ", "ext:"], "ip": ["geoip:", "p"], "outboundTag": "d"}]}})",
      R"([[["a", "b"], ["c"]], {"x": [1, [2, "y"]]}, "protocol", "tag"])",
      R"({"outbounds": [{"tag": "a"}, {"tag": "b"},, {"tag": "c"}], "routing": {"rules": [{"outboundTag": "", "balancerTag": ""}]}})",
      R"({"outbounds": [{"protocol": "vless" "protocol": "vmess", "settings": {"vnext": [{"users": [{"security": ""}]}]}}]})",
      R"({"outbounds": [{"protocol": "vless", "protocol": "vless", "settings": {""}}], "outbounds": [{"tag": "again"}]})",
      R"({"a" {"b": "c"}, "log": {"l"}, "routing": {"rules": [{"outboundTag": "}]}})",
      R"({"log": {"loglevel": "w"}} {"dns": {"servers": [{"tag": "t"}]}} ["x"])",
      R"(}]{"inbounds": [{"tag": "tunIn", "protocol": "", "sniffing": {"destOverride": [""]}}]]})",
      R"({"out\u0062ounds": [{"t\u0061g": "esc\"aped", "protocol": "\q"}], "routing": {"rules": [{"outboundTag": "e"}]}})",
      R"({"a.b": {"c[0]": ""}, "dns": {"tag": "x\\y", "servers": [{"tag": "z"}]}, "routing": {"rules": [{"inboundTag": [""]}]}})",
      QString::fromUtf8(
          R"({"outbounds": [{"tag": "😀 smile", "protocol": "😀"}], "routing": {"rules": [{"outboundTag": "😀"}]}, "😀": {"": ""}})"),
      R"({"\ud800": {"tag": "lone"}, "\udc00": {"": ""}, "outbounds": [{"tag": "\ud83d\ude00"}], "routing": {"rules": [{"outboundTag": ""}]}})",
      // Paths spell keys in UTF-8, where unlike lone surrogates become alike: the protocol under
      // one of them is the protocol of the rules under the other.
      R"({"\ud800": {"protocol": "dns"}, "\udbff": {"settings": {"rules": [{"", "action": ""}]}}})",
      "{\"lo\n\"log\": {\"loglevel\": \"d\n  }, \"routing\": {\"rules\": [{\"domain\": [\"geo\\\n\"]}]}}",
      // A repeated "outbounds" puts two arrays at one path: protocols and tags meet by index.
      R"({"outbounds": [{"protocol": "loopback", "settings": {"inboundTag": "one"}},
                        {"protocol": "loopback", "protocol": "loopback", "settings": {"inboundTag": "two"}},
                        {"settings": {"inboundTag": "five"}}],
          "outbounds": [{"protocol": "freedom"}, {"settings": {"inboundTag": "three"}},
                        {"protocol": "loopback", "settings": {"inboundTag": "four"}}],
          "routing": {"rules": [{"inboundTag": [""]}]}})",
      "{\"outbounds\": [{\"protocol\": \"vl",
      "{\"tag\": \"a\tb\", \"\": \"",
      "",
      "  \n ",
  };
  // Lone surrogates written raw, as an editor may hold them after deleting half of a pair.
  QString raw =
      R"({"outbounds": [{"tag": "X", "protocol": "loopback", "settings": {"inboundTag": "Y"}}], "Z": {"": ""}, "routing": {"rules": [{"inboundTag": [""]}]}})";
  raw.replace(u'X', QChar(0xD83D)).replace(u'Y', QChar(0xDE00)).replace(u'Z', QChar(0xDC00));
  docs.push_back(raw);
  return docs;
}

TEST(JsonCompletionIndex, SameSuggestionsAsAFullScanAtEveryCaret) {
  int withSuggestions = 0;
  for (const QString& text : documents()) {
    // Every caret, each under one of the kinds in turn.
    for (qsizetype offset = -1; offset <= text.size() + 1; ++offset) {
      if (expectSameAt(text, offset, kKinds[(offset + 1) % 4])) ++withSuggestions;
    }
  }
  // The table is meant to reach every catalogue path, not only empty answers.
  EXPECT_GT(withSuggestions, 20);
}

// Edits an editor makes: typing inside strings, structure characters, line breaks, escapes,
// surrogate pairs and their halves, deletions and pastes.
class RandomEditor {
 public:
  explicit RandomEditor(std::uint32_t seed) : random_(seed) {}

  // Applies one edit to the text and returns the caret after it.
  qsizetype edit(QString& text) {
    static const QStringList snippets{"\"",
                                      "{",
                                      "}",
                                      "[",
                                      "]",
                                      ",",
                                      ":",
                                      "\\",
                                      "\n",
                                      "\r\n",
                                      " ",
                                      "l",
                                      "o",
                                      "t",
                                      "a",
                                      "g",
                                      "p",
                                      "\"protocol\": \"",
                                      "\"tag\": \"",
                                      "\"outboundTag\": \"",
                                      "{\"tag\": \"x\"}, ",
                                      "\\u00e9",
                                      "\\q",
                                      QString::fromUtf8("😀"),
                                      QString(QChar(0xD83D)),
                                      QString(QChar(0xDE00)),
                                      "\t",
                                      "loopback",
                                      "proxy"};
    const int choice = pick(10);
    if (choice < 7 && typeIntoString(text)) return caret_;
    if (choice < 9 || text.size() < 40) {
      const qsizetype at = pick(text.size() + 1);
      const QString snippet = snippets[pick(snippets.size())];
      text.insert(at, snippet);
      return at + snippet.size();
    }
    const qsizetype at = pick(text.size());
    const qsizetype count = std::min<qsizetype>(1 + pick(6), text.size() - at);
    text.remove(at, count);
    return at;
  }

 private:
  // Types at the end of a random string, where completion answers: a letter, or backspaces
  // that leave the start of what was there.
  bool typeIntoString(QString& text) {
    const auto tokens = scanJsonTokens(text);
    std::vector<const JsonToken*> strings;
    for (const auto& t : tokens) {
      if (t.kind == JsonTokenKind::string && t.complete) strings.push_back(&t);
    }
    if (strings.empty()) return false;
    const JsonToken* target = strings[pick(strings.size())];
    const qsizetype contentStart = target->start + 1;
    const qsizetype contentEnd = target->end - 1;
    if (contentEnd > contentStart && pick(2) == 0) {
      const qsizetype kept = pick(contentEnd - contentStart);
      text.remove(contentStart + kept, contentEnd - contentStart - kept);
      caret_ = contentStart + kept;
      return true;
    }
    static const QString letters = "aeilnoprstuvx";
    text.insert(contentEnd, letters[pick(letters.size())]);
    caret_ = contentEnd + 1;
    return true;
  }

  qsizetype pick(qsizetype bound) { return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random_); }

  std::mt19937 random_;
  qsizetype caret_ = 0;
};

TEST(JsonCompletionIndex, SameSuggestionsAsAFullScanThroughRandomEdits) {
  for (const std::uint32_t seed : {7u, 1234u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomEditor editor(seed);
    std::mt19937 offsets(seed + 1);
    QString text = kConfiguration;
    int withSuggestions = 0;
    for (int step = 0; step < 240; ++step) {
      // Random edits soon leave little a configuration editor would see; going back to the
      // whole document now and then is itself one large edit.
      if (step % 30 == 0) text = kConfiguration;
      const qsizetype caret = editor.edit(text);
      const Kind kind = kKinds[step % 4];
      if (expectSameAt(text, caret, kind)) ++withSuggestions;
      // Caret moves without an edit are answered from the same tokens.
      const qsizetype elsewhere = std::uniform_int_distribution<qsizetype>(0, text.size())(offsets);
      expectSameAt(text, elsewhere, kind);
      if (HasFailure()) return;
    }
    EXPECT_GT(withSuggestions, 15);
  }
}

// Typing inside the string under the caret reuses the document's shape from the last request;
// each step below answers like a full scan, also when the edit changes something the shape or
// the caret's path depends on: a key around the caret, the string's own flags (an escape, its
// closing quote), or another string while the caret stays.
TEST(JsonCompletionIndex, SameSuggestionsAsAFullScanWhileTypingInOneString) {
  QString text = R"({"outbounds": [{"tag": "proxy", "protocol": "vl"}, {"protocol": "fre"}],
  "routing": {"rules": [{"outboundTag": "pr"}]}})";
  qsizetype caret = text.indexOf("\"vl\"") + 3;  // after "vl"
  // Places of other edits, found in the text as it stands.
  const auto key = [&] { return text.lastIndexOf("col\"", caret); };  // inside the key before the caret
  const auto later = [&] { return text.indexOf("fre") + 2; };         // a string after the caret
  const auto earlier = [&] { return text.indexOf("pro") + 2; };       // a string before the caret
  const auto type = [&](qsizetype at, qsizetype removed, const QString& inserted) {
    text.replace(at, removed, inserted);
    if (at < caret) caret += inserted.size() - removed;
    if (at == caret) caret += inserted.size();
    expectSameAt(text, caret, Kind::outbound);
    expectSameAt(text, caret, Kind::raw);
  };
  expectSameAt(text, caret, Kind::outbound);
  type(caret, 0, "e");     // "vle"
  type(caret, 0, "s");     // "vles"
  type(caret - 1, 1, "");  // backspace
  type(key(), 0, "x");     // a key around the caret changes: "protoxcol"
  type(caret, 0, "s");
  type(key() - 1, 1, "");  // and back
  type(caret, 0, "s");
  type(later(), 0, "e");
  type(caret, 0, "s");
  type(earlier(), 0, "r");
  type(caret, 0, "\\");  // an escape: the string's flags change
  type(caret - 1, 1, "");
  type(caret, 0, "\"");  // the closing quote
  type(caret - 1, 1, "");
  type(caret, 0, "x");
  EXPECT_EQ(text.mid(text.indexOf("\"vl"), 9), QStringLiteral("\"vlesssx\""));

  // After a change of structure, only a key around the caret changes.
  text = R"({"outbounds": [{"protocol": "vl"}]})";
  caret = text.indexOf("vl") + 2;
  ASSERT_TRUE(expectSameAt(text, caret, Kind::outbound));
  type(text.indexOf("[") + 1, 0, "{}, ");
  type(key(), 0, "x");
  type(caret, 0, "e");
}

TEST(JsonCompletionIndex, KeepsNoShareOfTheCallersText) {
  // An editor changes its text in place; an index holding on to that text would make each
  // keystroke copy it.
  QString text = QStringLiteral(R"({"a": "b", "c": [1, 2]})");
  text.reserve(256);
  JsonTokenIndex index;
  index.update(text, 1);
  const QChar* const buffer = text.constData();
  text.insert(7, QStringLiteral("xy"));
  text.remove(17, 2);
  EXPECT_EQ(text.constData(), buffer) << "the edits copied the text";
  index.update(text, 2);
  expectSameTokens(index, text);
  index.update(text, 2);  // a revision seen already: the same text
  expectSameTokens(index, text);
  index.update(text);  // no revision: compared
  expectSameTokens(index, text);
}

TEST(JsonCompletionIndex, TokensFollowEveryEditExactly) {
  // Edits chosen where the lexer falls out of step with the old tokens for a while: a quote
  // that turns the rest of a long line into strings, a backslash before a closing quote, a line
  // break inside a string, and halves of a surrogate pair.
  const QString line = R"({"a": "b", "c": ["d", "e"], "f": {"g": "h"}, "i": "j"})";
  struct Edit {
    qsizetype at;
    qsizetype removed;
    QString inserted;
  };
  const Edit edits[] = {{8, 0, "\""}, {8, 1, ""},
                        {9, 0, "\\"}, {7, 0, "\n"},
                        {0, 0, "  "}, {line.size(), 0, " \"x"},
                        {20, 5, ""},  {3, 0, QString::fromUtf8("😀")},
                        {4, 1, ""},   {0, 500, "{}"},
                        {0, 2, ""},   {0, 0, line}};
  JsonTokenIndex index;
  QString text = line;
  index.update(text);
  expectSameTokens(index, text);
  for (const auto& e : edits) {
    const qsizetype at = std::min(e.at, text.size());
    text.remove(at, e.removed);
    text.insert(at, e.inserted);
    index.update(text);
    expectSameTokens(index, text);
  }

  RandomEditor editor(42);
  text = kConfiguration;
  for (int step = 0; step < 400; ++step) {
    editor.edit(text);
    index.update(text);
    expectSameTokens(index, text);
    if (HasFailure()) return;
  }
}

// An editor's log of edits: each change of the text as one edit with the revisions around it,
// described as an editor may describe it (not always the smallest change: a stretch around it
// replaced by itself is the same edit).
class EditLog {
 public:
  explicit EditLog(std::uint32_t seed) : random_(seed) {}

  void record(const QString& before, const QString& after) {
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
      ++suffix;
    }
    if (prefix + suffix == before.size() && before.size() == after.size()) return;
    // Widened now and then over unchanged code units on either side.
    if (std::uniform_int_distribution<int>(0, 3)(random_) == 0) {
      prefix -= std::min<qsizetype>(prefix, std::uniform_int_distribution<qsizetype>(0, 3)(random_));
      suffix -= std::min<qsizetype>(suffix, std::uniform_int_distribution<qsizetype>(0, 3)(random_));
    }
    const std::uint64_t from = revision_;
    edits.push_back({from, ++revision_, prefix, before.size() - prefix - suffix,
                     after.mid(prefix, after.size() - prefix - suffix)});
  }
  std::uint64_t revision() const { return revision_; }

  std::vector<JsonTextEdit> edits;

 private:
  std::mt19937 random_;
  std::uint64_t revision_ = 1;
};

TEST(JsonCompletionIndex, TokensFollowTheEditorsEditsExactly) {
  // The index brought forward by the edits alone, one or several at a time, equals a full scan;
  // a log that no longer reaches back to the index's text, or that does not lead to the text
  // given, is not followed and the texts are compared instead.
  RandomEditor editor(99);
  EditLog log(100);
  std::mt19937 random(101);
  QString text = kConfiguration;
  JsonTokenIndex index;
  index.update(text, log.revision());
  for (int step = 0; step < 600; ++step) {
    const QString before = text;
    editor.edit(text);
    log.record(before, text);
    // Asked after every edit, or after a few.
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) continue;
    std::span<const JsonTextEdit> recent = log.edits;
    const int trouble = std::uniform_int_distribution<int>(0, 19)(random);
    if (trouble == 0 && !recent.empty()) recent = recent.last(1);  // too short to reach back
    QString given = text;
    if (trouble == 1) given += QStringLiteral("]");  // a text the log does not lead to
    index.update(given, trouble == 1 ? log.revision() + 1000 : log.revision(), recent);
    expectSameTokens(index, given);
    if (trouble == 1) index.update(text, log.revision(), recent);
    if (HasFailure()) return;
  }
}

TEST(JsonCompletionIndex, SameSuggestionsAsAFullScanThroughTheEditorsEdits) {
  // Completion through a workspace that follows the edits answers like a full scan, at the caret
  // each edit leaves.
  RandomEditor editor(5);
  EditLog log(6);
  JsonCompletionWorkspace work;
  QString text = kConfiguration;
  int withSuggestions = 0;
  for (int step = 0; step < 300; ++step) {
    const QString before = text;
    // Back to the whole document now and then, itself one large edit.
    if (step % 30 == 0) text = kConfiguration;
    const qsizetype caret = editor.edit(text);
    log.record(before, text);
    const Kind kind = kKinds[step % 4];
    const auto followed = JsonEditing::complete(work, text, caret, kind, kDomains, kIps, log.revision(), log.edits);
    const auto full = completeByFullScan(text, caret, kind, kDomains, kIps);
    EXPECT_EQ(followed, full) << "step " << step << "\nfollowed: " << describe(followed)
                              << "\nfull: " << describe(full);
    if (!full.empty()) ++withSuggestions;
    if (HasFailure()) return;
  }
  EXPECT_GT(withSuggestions, 15);
}

}  // namespace
}  // namespace tovik
