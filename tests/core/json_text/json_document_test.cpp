#include "core/tools/json_document/json_document.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

JsonPath path(std::initializer_list<JsonPathSegment> elements) { return JsonPath(elements); }

TEST(JsonDocumentPositions, LineBreaksAndClamping) {
  struct Case {
    QString text;
    qsizetype offset;
    JsonSourcePosition expected;
  };
  const Case cases[] = {
      {"a\r\nb", 3, {1, 0}},  {"a\r\nb", 2, {0, 2}},  // between CR and LF
      {"a\rb\nc", 2, {1, 0}}, {"a\rb\nc", 4, {2, 0}},
      {"ab\n", 3, {1, 0}},  // a final line break opens an empty last line
      {"ab\ncd", -5, {0, 0}}, {"ab\ncd", 99, {1, 2}},
      {"", 0, {0, 0}},
  };
  for (const auto& c : cases) {
    JsonDocument document(c.text);
    EXPECT_EQ(document.positionAt(c.offset), c.expected) << c.text.toStdString() << " @" << c.offset;
  }
}

TEST(JsonDocumentPositions, OffsetAtClampsLineAndColumn) {
  JsonDocument document("ab\r\ncd");
  EXPECT_EQ(document.offsetAt(0, 99), 2);  // before the carriage return
  EXPECT_EQ(document.offsetAt(99, 0), 4);  // start of the last line
  EXPECT_EQ(document.offsetAt(1, 1), 5);
  EXPECT_EQ(document.offsetAt(-3, -3), 0);
  for (qsizetype offset = 0; offset <= 6; ++offset) {
    if (offset == 3) continue;  // inside the CR LF pair
    const auto p = document.positionAt(offset);
    EXPECT_EQ(document.offsetAt(p.line, p.column), offset);
  }
}

TEST(JsonDocumentRanges, ByOffsetAndByPath) {
  JsonDocument document(R"({"a": 1, "a": 2, "o": {"x": [10, 20]}})");
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", 3)), (JsonSourceRange{3, 4}));
  // An offset outside the text is treated as no offset.
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", 999)), std::nullopt);
  // Duplicate key: no node, and no parent fallback since the key is present.
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", std::nullopt, path({std::string("a")}))), std::nullopt);
  const auto element = document.rangeForDiagnostic(
      JsonDiagnostic("m", std::nullopt, path({std::string("o"), std::string("x"), std::int64_t{1}})));
  ASSERT_TRUE(element);
  EXPECT_EQ(document.text().mid(element->start, element->end - element->start), "20");
  // A missing member is shown on the object that should hold it.
  const auto missing =
      document.rangeForDiagnostic(JsonDiagnostic("m", std::nullopt, path({std::string("o"), std::string("b")})));
  ASSERT_TRUE(missing);
  EXPECT_EQ(document.text().mid(missing->start, missing->end - missing->start), R"({"x": [10, 20]})");
  // Wrong element types.
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", std::nullopt, path({std::int64_t{0}}))), std::nullopt);
  EXPECT_EQ(document.rangeForDiagnostic(
                JsonDiagnostic("m", std::nullopt, path({std::string("o"), std::string("x"), std::string("k")}))),
            std::nullopt);
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", std::nullopt, path({}))),
            (JsonSourceRange{0, document.text().size()}));
}

TEST(JsonDocumentRanges, OffsetAtTheEnd) {
  JsonDocument document("{}");
  EXPECT_EQ(document.rangeForDiagnostic(JsonDiagnostic("m", 2)), (JsonSourceRange{2, 2}));
  JsonDocument empty("");
  EXPECT_EQ(empty.rangeForDiagnostic(JsonDiagnostic("m", 0)), (JsonSourceRange{0, 0}));
}

TEST(JsonDocumentTree, DepthLimit) {
  const auto nested = [](int depth) { return QString(depth, u'[') + QString(depth, u']'); };
  JsonPath innermost;
  for (int i = 0; i < 256; ++i) innermost.emplace_back(std::int64_t{0});
  EXPECT_NE(JsonDocument(nested(257)).nodeForPath(innermost), nullptr);
  EXPECT_EQ(JsonDocument(nested(258)).nodeForPath({}), nullptr);
  // Thousands of levels give no tree and no crash.
  EXPECT_EQ(JsonDocument(nested(100000)).nodeForPath({}), nullptr);
}

TEST(JsonDocumentTree, BrokenContainersExtendToTheEnd) {
  const QString text = R"({"a": {"b" 1, "c": 2}, "d": 3})";
  JsonDocument document(text);
  const auto* a = document.nodeForPath(path({std::string("a")}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->end, text.size());
  EXPECT_EQ(document.nodeForPath({})->end, text.size());
  EXPECT_EQ(document.nodeForPath(path({std::string("d")})), nullptr);
  // Missing commas are tolerated and extra commas skipped.
  JsonDocument loose(R"([1 2,,3])");
  EXPECT_EQ(loose.nodeForPath({})->items.size(), 3u);
}

TEST(JsonDocumentSyntax, ReportsTheDecodersFault) {
  EXPECT_FALSE(JsonDocument(R"({"a": [1, 2.5e-3, true, null, "\u00e9"]})").syntaxError());
  const auto empty = JsonDocument("").syntaxError();
  ASSERT_TRUE(empty);
  const auto trailing = JsonDocument("[1, 2,]").syntaxError();
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->offset(), 6);
}

}  // namespace
}  // namespace tovik
