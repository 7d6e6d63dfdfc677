// Texts bound row after row by a batch statement are stored as their UTF-8, whatever came in the
// row before: an ASCII text is narrowed into the parameter's buffer of the row before, any other is
// encoded anew, and a text that only starts or ends as ASCII is not mistaken for one.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "core/db/sqlite_connection.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

TEST(BinderTextTest, EveryTextIsStoredAsItsUtf8WhateverTheRowBeforeHeld) {
  const QString texts[] = {
      QStringLiteral("vless"),
      QString::fromUtf8("Z\xC3\xBCrich"),  // a character under 256 that is not ASCII
      QString(),
      QString(QChar(0x7F)) + QStringLiteral("edge"),
      QString(QChar(0x80)),
      QString(300, QLatin1Char('A')) + QChar(0xE9),  // not ASCII only at its end, past a long run
      QString(QChar(0x4E2D)) + QString(300, QLatin1Char('b')),
      QStringLiteral("eyJ2IjoiMiIsInBzIjoidm1lc3MifQ=="),
      QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Frankfurt"),  // pairs of surrogates
      QStringLiteral("short"),
      QString(QChar(0x0100)),  // the first character whose narrowing would drop bits
      QStringLiteral("x"),
  };
  TempDir dir;
  SqliteConnection db(dir.file(QStringLiteral("binder.sqlite")));
  db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, b TEXT)"));
  const std::size_t count = std::size(texts);
  // The second column takes the texts in the other order, so each buffer sees every change.
  db.executeMany(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)"), count,
                 [&texts](std::size_t row, SqliteConnection::Binder& values) {
                   values.text(0, texts[row]);
                   values.text(1, texts[count - 1 - row]);
                 });
  std::vector<std::pair<std::string, std::string>> stored;
  db.queryEach(QStringLiteral("SELECT a, b FROM t ORDER BY id"), {}, [&stored](const SqlRowView& row) {
    stored.emplace_back(std::string(row.text(0)), std::string(row.text(1)));
  });
  ASSERT_EQ(stored.size(), count);
  for (std::size_t row = 0; row < count; ++row) {
    EXPECT_EQ(stored[row].first, texts[row].toStdString()) << row;
    EXPECT_EQ(stored[row].second, texts[count - 1 - row].toStdString()) << row;
  }
}

}  // namespace
}  // namespace tovik::test
