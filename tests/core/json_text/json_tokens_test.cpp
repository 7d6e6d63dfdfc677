/*
 * Pins down the JSON scanner by its tokens: kind, half-open range, completeness and decoded value.
 * Most cases go through expectTokens, which scans a text and compares the list field by field. The
 * scanner splits broken text as well and leaves judging it to others, so many inputs here are not
 * valid JSON. String values are decoded through the list, by token index, and are compared with
 * the separate literal decoder where the string is closed.
 */
#include "core/tools/json_tokens/json_tokens.h"

#include "core/tools/json_tokens/json_string_literal.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

using K = JsonTokenKind;

// One token as a test expects it; start is the offset of its first UTF-16 unit and end the offset
// just past its last.
struct Expected {
  K kind;
  qsizetype start;
  qsizetype end;
  // Empty for tokens that are not strings and for strings whose content does not decode.
  std::optional<QString> value;
  // False for a string that lacks its closing quote.
  bool complete = true;
};

void expectTokens(const QString& text, const std::vector<Expected>& expected) {
  const auto tokens = scanJsonTokens(text);
  // An ASSERT, since the loop indexes both lists by the same i.
  ASSERT_EQ(tokens.size(), expected.size()) << text.toStdString();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    SCOPED_TRACE(testing::Message() << text.toStdString() << " token " << i);
    EXPECT_EQ(tokens[i].kind, expected[i].kind);
    EXPECT_EQ(tokens[i].start, expected[i].start);
    EXPECT_EQ(tokens[i].end, expected[i].end);
    EXPECT_EQ(tokens.value(i), expected[i].value);
    EXPECT_EQ(tokens[i].complete, expected[i].complete);
  }
}

TEST(JsonTokens, EmptyAndWhitespaceGiveNothing) {
  expectTokens("", {});
  expectTokens(" \t\r\n ", {});
}

TEST(JsonTokens, PunctuationStringsAndLiterals) {
  // The space at offset 5 belongs to no token, hence the jump from 5 to 6. The unfinished word tru
  // is still a literal, because spelling is not checked here.
  expectTokens("{\"a\": tru}", {{K::objectStart, 0, 1, {}},
                                {K::string, 1, 4, QString("a")},
                                {K::colon, 4, 5, {}},
                                {K::literal, 6, 9, {}},
                                {K::objectEnd, 9, 10, {}}});
  // A literal runs on to the next punctuation, so 1.2.3 is one token from 1 to 6, and the single
  // quotes in 'word' are ordinary characters of a literal.
  expectTokens("[1.2.3,'word',//]", {{K::arrayStart, 0, 1, {}},
                                     {K::literal, 1, 6, {}},
                                     {K::comma, 6, 7, {}},
                                     {K::literal, 7, 13, {}},
                                     {K::comma, 13, 14, {}},
                                     {K::literal, 14, 16, {}},
                                     {K::arrayEnd, 16, 17, {}}});
  // A complete string directly followed by a letter.
  expectTokens("\"x\"y", {{K::string, 0, 3, QString("x")}, {K::literal, 3, 4, {}}});
}

TEST(JsonTokens, UnterminatedStringsStopAtTheLineBreak) {
  expectTokens("\"abc", {{K::string, 0, 4, QString("abc"), false}});
  // The line break at offset 3 is outside the first token, and scanning resumes after it: one open
  // quote does not swallow the next line.
  expectTokens("\"ab\n\"cd\"", {{K::string, 0, 3, QString("ab"), false}, {K::string, 4, 8, QString("cd")}});
  expectTokens("\"ab\r\n\"cd\"", {{K::string, 0, 3, QString("ab"), false}, {K::string, 5, 9, QString("cd")}});
  // A backslash before the line break: the added quote is escaped, so nothing decodes.
  expectTokens("\"ab\\\n", {{K::string, 0, 4, std::nullopt, false}});
  // A backslash as the very last code unit.
  expectTokens("\"ab\\", {{K::string, 0, 4, std::nullopt, false}});
}

TEST(JsonTokens, EscapesAndInvalidContent) {
  // The escaped quote does not end the string. The range covers the six units of the source, while
  // the value has three.
  expectTokens("\"a\\\"b\"", {{K::string, 0, 6, QString("a\"b")}});
  expectTokens("\"\\u00e9\"", {{K::string, 0, 8, QString::fromUtf8("é")}});
  expectTokens("\"a\tb\"", {{K::string, 0, 5, std::nullopt}});               // raw tab
  expectTokens("\"\\x\"", {{K::string, 0, 4, std::nullopt}});                // undefined escape
  expectTokens("\"\\ud800\"", {{K::string, 0, 8, QString(QChar(0xD800))}});  // lone surrogate escape
}

// Values are decoded from the text only when asked; the list holds no text of its own per token.
TEST(JsonTokens, ValuesDecodedOnRequestMatchTheStringLiteral) {
  // Two 8-byte offsets take 16 bytes; the kind and the flag fit in the remaining 8, which leaves
  // no room for a QString.
  static_assert(sizeof(JsonToken) <= 24, "a token is its place and its kind");
  struct Case {
    const char* text;
    std::optional<QString> value;
  };
  const std::vector<Case> cases = {
      {R"("plain")", QString("plain")},
      {R"("")", QString()},
      {R"("a\"b\\c\/d")", QString("a\"b\\c/d")},
      {R"("\b\f\n\r\t")", QString("\b\f\n\r\t")},
      {R"("\u00e9\u20AC")", QString::fromUtf8("é€")},
      {R"("\ud83d\ude00")", QString::fromUtf8("😀")},  // an escaped surrogate pair
      {"\"\xF0\x9F\x98\x80 raw\"", QString::fromUtf8("😀 raw")},
      {R"("\udc00\ud83d")", QString(QChar(0xDC00)) + QChar(0xD83D)},  // halves in the wrong order stay as they are
      {R"("\u12")", std::nullopt},
      {R"("\q")", std::nullopt},
      {"\"tab\there\"", std::nullopt},
      {R"("open \u0041)", QString("open A")},  // unterminated: decodes as if closed
      {R"("open \)", std::nullopt},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(c.text);
    const JsonTokenList tokens = scanJsonTokens(text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens.value(0), c.value);
    // Here the token spans the whole text, so the literal decoder can be given the text itself.
    // Open strings are left out because they are no closed literal.
    if (tokens[0].complete) EXPECT_EQ(tokens.value(0), decodeJsonStringLiteral(text));
  }
  const JsonTokenList mixed = scanJsonTokens(QStringLiteral("[1, \"a\\u0041\", true]"));
  // The tokens are [ 1 , string , true ] at indexes 0 to 6, which puts the string at 3.
  ASSERT_EQ(mixed.size(), 7u);
  EXPECT_EQ(mixed.value(3), QString("aA"));
  // Asking for the value of a token that is not a string is allowed and gives nothing.
  for (std::size_t i : {0u, 1u, 2u, 4u, 5u, 6u}) EXPECT_EQ(mixed.value(i), std::nullopt) << i;
}

TEST(JsonTokens, OffsetsCountUtf16Units) {
  // The emoji is a surrogate pair of two units, so with both quotes the token ends at 4, not at 3
  // as characters or 6 as UTF-8 bytes would give.
  const QString text = QString::fromUtf8("\"😀\"");  // one character outside the BMP
  expectTokens(text, {{K::string, 0, 4, QString::fromUtf8("😀")}});
}

}  // namespace
}  // namespace tovik
