/*
 * Compares the JSON syntax check with two other judges: Python's decoder over a list of documents,
 * and the strict parseJson reader over chosen edge cases. Both checkJsonSyntax and
 * JsonDocument::syntaxError give an empty optional for a valid text, so the tests negate the
 * result to get a verdict. The Python run receives the documents through a temporary file, and its
 * printed answers are paired with them by position. Further tests fix the offset reported for a
 * fault and the behaviour on very deep nesting.
 */
#include "core/tools/json_document/json_syntax_check.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "core/tools/json.h"
#include "core/tools/json_document/json_document.h"
#include "core/tools/json_tokens/json_string_literal.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// Documents on both sides of the line, including the odd corners of the grammar.
const QStringList kCorpus = {
    "{}",
    "[]",
    "0",
    "-0",
    "1.5e10",
    "-1.5E-10",
    "1e5",
    "\"\"",
    "true",
    "false",
    "null",
    " [1, 2] ",
    "{\"a\":{\"b\":[1,{\"c\":null}]}}",
    "\"\\ud800\\udc00\"",
    "\"\\u0000\"",
    "\"\\/\"",
    "{\"a\":1,\"a\":2}",
    "[\"\u00e9\u4e2d\"]",
    "\t\n\r 1 \t\n\r",
    // invalid
    "",
    " ",
    "01",
    "-01",
    "1.",
    ".5",
    "-",
    "+1",
    "1e",
    "1e+",
    "0x10",
    "NaN",
    "Infinity",
    "-Infinity",
    "[1,]",
    "{\"a\":1,}",
    "[,1]",
    "{,}",
    "{\"a\" 1}",
    "{'a':1}",
    "{a:1}",
    "\"a\tb\"",
    "\"a\nb\"",
    "\"\\x\"",
    "\"\\u12\"",
    "\"\\u12g4\"",
    "\"abc",
    "[1 2]",
    "[1] [2]",
    "tru",
    "nul",
    "True",
    "\"\\\"",
    "[",
    "{",
    "]",
    "{\"a\":}",
    "\ufeff{}",
    "[1,,2]",
    "1 2",
    "\"\u0001\"",
    "{\"a\":1 \"b\":2}",
    // numbers at the edge of a double, and escapes of half a surrogate pair
    "1e-999",
    "1.7976931348623157e308",
    "[1e308, -1e308]",
    "0.5e309",
    "1e999",
    "-1e999",
    "[1.8e308]",
    "\"\\ud800\"",
    "\"\\udc00\\ud800\"",
    "{\"\\ud800\":1}",
    "\"\\ud800x\"",
    "\"\\ud800\\u0041\"",
};

TEST(JsonSyntaxCheck, AgreesWithAReferenceDecoder) {
  test::TempDir dir;
  QString array = "[";
  for (qsizetype i = 0; i < kCorpus.size(); ++i) {
    if (i) array += ",";
    // Escaping turns even a broken document into a valid JSON string, so the file itself parses
    // and the script meets the fault only when it decodes that one string.
    array += "\"" + encodeJsonStringContent(kCorpus[i]) + "\"";
  }
  array += "]";
  QFile corpus(dir.file("corpus.json"));
  ASSERT_TRUE(corpus.open(QIODevice::WriteOnly));
  corpus.write(array.toUtf8());
  // Closing flushes the buffered bytes; the script opens the file by name and must find the whole
  // array.
  corpus.close();

  // The reference is the standard decoder held to what a document stored as UTF-8 can carry: a
  // number must fit a double and a string must not hold half a surrogate pair.
  const char* script =
      "import json, math, sys\n"
      "def refuse(name): raise ValueError(name)\n"
      "def number(text):\n"
      "    value = float(text)\n"
      "    if math.isinf(value): raise ValueError(text)\n"
      "    return value\n"
      "for doc in json.load(open(sys.argv[1], encoding='utf-8')):\n"
      "    try:\n"
      "        value = json.loads(doc, parse_constant=refuse, parse_float=number, parse_int=number)\n"
      "        json.dumps(value, ensure_ascii=False).encode('utf-8')\n"
      "        print(1)\n"
      "    except ValueError:\n"
      "        print(0)\n";
  QProcess python;
  python.start("python3", {"-c", script, corpus.fileName()});
  ASSERT_TRUE(python.waitForFinished(30000));
  const QStringList verdicts = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  // Exactly one line per document is needed before the lists are indexed together. A script that
  // dies early prints fewer lines, and the test stops here with Python's error text.
  ASSERT_EQ(verdicts.size(), kCorpus.size()) << python.readAllStandardError().toStdString();
  for (qsizetype i = 0; i < kCorpus.size(); ++i) {
    const bool referenceValid = verdicts[i] == "1";
    const bool ours = !checkJsonSyntax(kCorpus[i]).has_value();
    EXPECT_EQ(ours, referenceValid) << "document: " << kCorpus[i].toStdString();
  }
}

// The editor's check and the reader that saving uses must give one verdict for one text: a
// document shown as valid that saving then refuses (or the other way round) misleads the user.
TEST(JsonSyntaxCheck, GivesTheStrictReadersVerdict) {
  struct Case {
    const char* name;
    QByteArray text;
    bool valid;
  };
  // A double ends near 1.8e308, a number of 309 digits, so 400 nines overflow without any
  // exponent.
  const QByteArray bigInteger = QByteArray(400, '9');
  // The texts with a NUL carry their length, 15 and 5 bytes. Built from the bare literal, the
  // first would end at the NUL and be the valid {"a":1}.
  const Case cases[] = {
      {"a NUL byte and garbage after a document", QByteArray("{\"a\":1}\0garbage", 15), false},
      {"a NUL byte inside a string", QByteArray("\"a\0b\"", 5), false},
      {"a number beyond a double", "{\"a\":1e999}", false},
      {"a negative number beyond a double", "[-1e999]", false},
      {"an integer of 400 digits", bigInteger, false},
      {"a number too small for a double", "1e-999", true},
      {"the largest double", "1.7976931348623157e308", true},
      {"an escaped lone high surrogate", "\"\\ud800\"", false},
      {"an escaped lone low surrogate", "\"\\udc00\"", false},
      {"a high surrogate before a plain escape", "\"\\ud800\\n\"", false},
      {"an escaped surrogate pair", "\"\\ud83d\\ude00\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool readerAccepts = true;
    try {
      // The view is given its size so that bytes after a NUL reach the reader too.
      parseJson(std::string_view(c.text.constData(), std::size_t(c.text.size())));
    } catch (const FormatError&) {
      // Only FormatError counts as a refusal; another exception escapes and fails the test.
      readerAccepts = false;
    }
    EXPECT_EQ(readerAccepts, c.valid);
    const JsonDocument document(QString::fromUtf8(c.text));
    EXPECT_EQ(!document.syntaxError().has_value(), c.valid);
  }
}

TEST(JsonSyntaxCheck, OffsetsPointAtTheFault) {
  struct Case {
    QString text;
    qsizetype offset;
  };
  // Offsets count from 0. A bad number is reported at its first character (01 at 0, 1e999 at 4),
  // an unknown escape at the letter after the backslash (2), and a lone surrogate escape at its
  // backslash (3).
  const Case cases[] = {
      {"", 0},   {"[1,]", 3},    {"{\"a\" 1}", 5},  {"\"a\tb\"", 2},      {"[1] x", 4},
      {"01", 0}, {"\"\\q\"", 2}, {"[0, 1e999]", 4}, {"\"ab\\ud800\"", 3},
  };
  for (const auto& c : cases) {
    const auto error = checkJsonSyntax(c.text);
    // Stops before the dereference below when a faulty text is accepted.
    ASSERT_TRUE(error) << c.text.toStdString();
    EXPECT_EQ(error->offset(), c.offset) << c.text.toStdString();
  }
}

TEST(JsonSyntaxCheck, DeepNestingIsCheckedWithoutRecursion) {
  // At this depth a check that used a stack frame per level would risk running out of stack.
  const int depth = 200000;
  EXPECT_FALSE(checkJsonSyntax(QString(depth, u'[') + QString(depth, u']')));
  // With one closing bracket too few, the fault shows only at the end of the text, so the check
  // has to keep count of the open levels.
  EXPECT_TRUE(checkJsonSyntax(QString(depth, u'[') + QString(depth - 1, u']')));
}

}  // namespace
}  // namespace tovik
