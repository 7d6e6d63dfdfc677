#include "core/tools/json_document/json_syntax_check.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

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
    "\"\\ud800\"",
    "\"\\udc00\\ud800\"",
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
};

TEST(JsonSyntaxCheck, AgreesWithAReferenceDecoder) {
  test::TempDir dir;
  QString array = "[";
  for (qsizetype i = 0; i < kCorpus.size(); ++i) {
    if (i) array += ",";
    array += "\"" + encodeJsonStringContent(kCorpus[i]) + "\"";
  }
  array += "]";
  QFile corpus(dir.file("corpus.json"));
  ASSERT_TRUE(corpus.open(QIODevice::WriteOnly));
  corpus.write(array.toUtf8());
  corpus.close();

  const char* script =
      "import json, sys\n"
      "def refuse(name): raise ValueError(name)\n"
      "for doc in json.load(open(sys.argv[1], encoding='utf-8')):\n"
      "    try:\n"
      "        json.loads(doc, parse_constant=refuse)\n"
      "        print(1)\n"
      "    except ValueError:\n"
      "        print(0)\n";
  QProcess python;
  python.start("python3", {"-c", script, corpus.fileName()});
  ASSERT_TRUE(python.waitForFinished(30000));
  const QStringList verdicts = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(verdicts.size(), kCorpus.size()) << python.readAllStandardError().toStdString();
  for (qsizetype i = 0; i < kCorpus.size(); ++i) {
    const bool referenceValid = verdicts[i] == "1";
    const bool ours = !checkJsonSyntax(kCorpus[i]).has_value();
    EXPECT_EQ(ours, referenceValid) << "document: " << kCorpus[i].toStdString();
  }
}

TEST(JsonSyntaxCheck, OffsetsPointAtTheFault) {
  struct Case {
    QString text;
    qsizetype offset;
  };
  const Case cases[] = {
      {"", 0}, {"[1,]", 3}, {"{\"a\" 1}", 5}, {"\"a\tb\"", 2}, {"[1] x", 4}, {"01", 0}, {"\"\\q\"", 2},
  };
  for (const auto& c : cases) {
    const auto error = checkJsonSyntax(c.text);
    ASSERT_TRUE(error) << c.text.toStdString();
    EXPECT_EQ(error->offset(), c.offset) << c.text.toStdString();
  }
}

TEST(JsonSyntaxCheck, DeepNestingIsCheckedWithoutRecursion) {
  const int depth = 200000;
  EXPECT_FALSE(checkJsonSyntax(QString(depth, u'[') + QString(depth, u']')));
  EXPECT_TRUE(checkJsonSyntax(QString(depth, u'[') + QString(depth - 1, u']')));
}

}  // namespace
}  // namespace tovik
