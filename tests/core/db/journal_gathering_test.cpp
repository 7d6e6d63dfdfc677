// The rollback journal's writes reach its file gathered, and nothing else changes: a transaction
// larger than SQLite's page cache (whose pages reach the database file before the commit) rolls
// back whole, in the connection and from a copy of the files taken mid-way as a crash leaves them,
// and a journal write the disk refuses fails the transaction without losing a row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstring>
#include <string>
#include <memory>

#include "core/db/journal_gathering_vfs.h"
#include "core/db/sqlite_connection.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

// Two test layers around the gathering one, which wrap the journal and pass everything else on:
// above it, SQLite's view of the journal (every byte SQLite wrote to it, in `written`); below
// it, the disk, which counts the calls that write the journal, compares the file with SQLite's
// view at each sync of the journal, and, while `journalRoom` is set, refuses a journal write that
// reaches past it, as a full disk does.
std::string written;
std::atomic<int> journalWriteCalls{0};
std::atomic<int> journalSyncs{0};
std::atomic<int> syncsShortOfWhatWasWritten{0};
std::atomic<sqlite3_int64> journalRoom{-1};

struct WrappedJournal {
  sqlite3_file base;
  sqlite3_file* inner;
};

sqlite3_file* innerOf(sqlite3_file* file) { return reinterpret_cast<WrappedJournal*>(file)->inner; }

// Methods that pass every call to the wrapped file.
sqlite3_io_methods passedOn() {
  sqlite3_io_methods methods{};
  methods.iVersion = 1;
  methods.xClose = [](sqlite3_file* f) { return innerOf(f)->pMethods->xClose(innerOf(f)); };
  methods.xRead = [](sqlite3_file* f, void* bytes, int amount, sqlite3_int64 offset) {
    return innerOf(f)->pMethods->xRead(innerOf(f), bytes, amount, offset);
  };
  methods.xWrite = [](sqlite3_file* f, const void* bytes, int amount, sqlite3_int64 offset) {
    return innerOf(f)->pMethods->xWrite(innerOf(f), bytes, amount, offset);
  };
  methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
  };
  methods.xSync = [](sqlite3_file* f, int flags) { return innerOf(f)->pMethods->xSync(innerOf(f), flags); };
  methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
  };
  methods.xLock = [](sqlite3_file* f, int level) { return innerOf(f)->pMethods->xLock(innerOf(f), level); };
  methods.xUnlock = [](sqlite3_file* f, int level) { return innerOf(f)->pMethods->xUnlock(innerOf(f), level); };
  methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
  };
  methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
  };
  methods.xSectorSize = [](sqlite3_file* f) { return innerOf(f)->pMethods->xSectorSize(innerOf(f)); };
  methods.xDeviceCharacteristics = [](sqlite3_file* f) {
    return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
  };
  return methods;
}

const sqlite3_io_methods kDiskJournal = [] {
  sqlite3_io_methods methods = passedOn();
  methods.xWrite = [](sqlite3_file* f, const void* bytes, int amount, sqlite3_int64 offset) {
    ++journalWriteCalls;
    const sqlite3_int64 room = journalRoom.load();
    if (room >= 0 && offset + amount > room) return SQLITE_FULL;
    return innerOf(f)->pMethods->xWrite(innerOf(f), bytes, amount, offset);
  };
  methods.xSync = [](sqlite3_file* f, int flags) {
    ++journalSyncs;
    sqlite3_int64 size = 0;
    innerOf(f)->pMethods->xFileSize(innerOf(f), &size);
    std::string stored(static_cast<std::size_t>(size), '\0');
    if (size > 0) innerOf(f)->pMethods->xRead(innerOf(f), stored.data(), static_cast<int>(size), 0);
    if (stored != written) ++syncsShortOfWhatWasWritten;
    return innerOf(f)->pMethods->xSync(innerOf(f), flags);
  };
  return methods;
}();

const sqlite3_io_methods kSqliteView = [] {
  sqlite3_io_methods methods = passedOn();
  methods.xWrite = [](sqlite3_file* f, const void* bytes, int amount, sqlite3_int64 offset) {
    const auto end = static_cast<std::size_t>(offset + amount);
    if (written.size() < end) written.resize(end, '\0');
    std::memcpy(written.data() + offset, bytes, static_cast<std::size_t>(amount));
    return innerOf(f)->pMethods->xWrite(innerOf(f), bytes, amount, offset);
  };
  methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    if (written.size() > static_cast<std::size_t>(size)) written.resize(static_cast<std::size_t>(size));
    return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
  };
  return methods;
}();

// Opens a file through `under`; a journal is wrapped in `methods`, any other file is under's own.
int openWrapped(sqlite3_vfs* under, const sqlite3_io_methods* methods, sqlite3_filename path, sqlite3_file* file,
                int flags, int* out) {
  if ((flags & SQLITE_OPEN_MAIN_JOURNAL) == 0) return under->xOpen(under, path, file, flags, out);
  auto* journal = reinterpret_cast<WrappedJournal*>(file);
  journal->base.pMethods = nullptr;
  journal->inner = reinterpret_cast<sqlite3_file*>(journal + 1);
  const int code = under->xOpen(under, path, journal->inner, flags, out);
  if (code == SQLITE_OK) journal->base.pMethods = methods;
  return code;
}

// The platform's layer with an open of its own over `under`: every other method works on the
// files as they are.
void registerLayer(sqlite3_vfs& layer, const char* name, sqlite3_vfs* under,
                   int (*open)(sqlite3_vfs*, sqlite3_filename, sqlite3_file*, int, int*)) {
  layer = *sqlite3_vfs_find(nullptr);
  layer.zName = name;
  layer.pNext = nullptr;
  layer.szOsFile = static_cast<int>(sizeof(WrappedJournal)) + under->szOsFile;
  layer.xOpen = open;
  sqlite3_vfs_register(&layer, 0);
}

// SQLite's view over the gathering layer over the disk; the name of the top one.
const char* gatheredOverDisk() {
  static const char* const name = [] {
    static sqlite3_vfs* const platform = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs disk;
    registerLayer(disk, "test-disk-under-journal", platform,
                  [](sqlite3_vfs*, sqlite3_filename path, sqlite3_file* file, int flags, int* out) {
                    return openWrapped(platform, &kDiskJournal, path, file, flags, out);
                  });
    static sqlite3_vfs* const gathering =
        sqlite3_vfs_find(JournalGatheringVfs::registerOver("test-gathered-over-disk", &disk));
    static sqlite3_vfs view;
    registerLayer(view, "test-sqlite-view", gathering,
                  [](sqlite3_vfs*, sqlite3_filename path, sqlite3_file* file, int flags, int* out) {
                    // A journal opens empty: SQLite deletes it at the end of each transaction.
                    if (flags & SQLITE_OPEN_MAIN_JOURNAL) written.clear();
                    return openWrapped(gathering, &kSqliteView, path, file, flags, out);
                  });
    return view.zName;
  }();
  return name;
}

// Rows of two kilobytes each, `letter` throughout but for the row's number: a few thousand of them
// fill several times the two megabytes of SQLite's default page cache.
constexpr int kRows = 3000;
QString bodyOf(int row, char letter) { return QString(2000, QLatin1Char(letter)) + QString::number(row); }

void fill(SqliteConnection& db) {
  db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"));
  db.execute(QStringLiteral("BEGIN IMMEDIATE"));
  db.executeMany(
      QStringLiteral("INSERT INTO t (body) VALUES (?)"), kRows,
      [](std::size_t row, SqliteConnection::Binder& values) { values.text(0, bodyOf(static_cast<int>(row), 'a')); });
  db.execute(QStringLiteral("COMMIT"));
}

// Rewrites every row, which changes every page of the table.
void rewriteEveryRow(SqliteConnection& db, char letter) {
  db.executeMany(QStringLiteral("UPDATE t SET body = ? WHERE id = ?"), kRows,
                 [letter](std::size_t row, SqliteConnection::Binder& values) {
                   values.text(0, bodyOf(static_cast<int>(row), letter));
                   values.integer(1, static_cast<std::int64_t>(row) + 1);
                 });
}

QByteArray contentOf(SqliteConnection& db) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  db.queryEach(QStringLiteral("SELECT id, body FROM t ORDER BY id"), {}, [&hash](const SqlRowView& row) {
    hash.addData(QByteArray::number(row.integer(0)));
    const std::string_view body = row.text(1);
    hash.addData(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
  });
  return hash.result();
}

QString integrityOf(SqliteConnection& db) {
  const SqlResult result = db.query(QStringLiteral("PRAGMA integrity_check"));
  return SqlCodec<QString>::read(result.rows().at(0).at(0));
}

TEST(JournalGatheringTest, ATransactionLargerThanThePageCacheReachesTheJournalInFewWritesAndRollsBackWhole) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("gathered.sqlite"));
  SqliteConnection db(file, gatheredOverDisk());
  fill(db);
  const QByteArray before = contentOf(db);
  const QByteArray fileBefore = bytesOf(file);
  const auto pages = SqlCodec<std::int64_t>::read(db.query(QStringLiteral("PRAGMA page_count")).rows().at(0).at(0));
  ASSERT_GT(pages, 1000);

  journalWriteCalls = 0;
  journalSyncs = 0;
  syncsShortOfWhatWasWritten = 0;
  db.execute(QStringLiteral("BEGIN IMMEDIATE"));
  rewriteEveryRow(db, 'b');
  // Cache spills synced the journal, and each time it held every byte SQLite had written to it.
  EXPECT_GT(journalSyncs.load(), 2);
  EXPECT_EQ(syncsShortOfWhatWasWritten.load(), 0);
  ASSERT_NE(contentOf(db), before);
  EXPECT_NE(bytesOf(file), fileBefore) << "pages reached the database file before the commit";
  // SQLite writes each page it journals in three calls; here a few calls carry hundreds of pages.
  EXPECT_LT(journalWriteCalls.load(), pages / 10);
  EXPECT_TRUE(QFile::exists(file + QStringLiteral("-journal")));

  // The rollback reads every page back from the journal.
  db.execute(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(contentOf(db), before);
  EXPECT_EQ(integrityOf(db), QStringLiteral("ok"));
  EXPECT_EQ(bytesOf(file), fileBefore);

  // Committed, the rows are the new ones for a connection of its own.
  db.execute(QStringLiteral("BEGIN IMMEDIATE"));
  rewriteEveryRow(db, 'c');
  db.execute(QStringLiteral("COMMIT"));
  const QByteArray after = contentOf(db);
  SqliteConnection reader(file);
  EXPECT_EQ(contentOf(reader), after);
  EXPECT_NE(after, before);
}

TEST(JournalGatheringTest, AJournalWriteTheDiskRefusesFailsTheTransactionAndLosesNothing) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("full.sqlite"));
  SqliteConnection db(file, gatheredOverDisk());
  fill(db);
  const QByteArray before = contentOf(db);

  // The disk fills up at the journal's first pages, after cache spills synced part of it to the
  // file, and near its end (the rewrite journals about six megabytes).
  for (const sqlite3_int64 room : {20 * 1024, 1024 * 1024, 5 * 1024 * 1024}) {
    SCOPED_TRACE(room);
    journalRoom = room;
    int failure = SQLITE_OK;
    try {
      db.execute(QStringLiteral("BEGIN IMMEDIATE"));
      rewriteEveryRow(db, 'b');
      db.execute(QStringLiteral("COMMIT"));
    } catch (const SqliteError& error) {
      failure = error.extendedCode();
    }
    journalRoom = -1;
    EXPECT_EQ(failure & 0xff, SQLITE_FULL);
    if (db.inTransaction()) db.execute(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(contentOf(db), before);
    EXPECT_EQ(integrityOf(db), QStringLiteral("ok"));
    SqliteConnection reader(file);
    EXPECT_EQ(contentOf(reader), before);
  }

  // With room again, the same transaction goes through.
  db.execute(QStringLiteral("BEGIN IMMEDIATE"));
  rewriteEveryRow(db, 'b');
  db.execute(QStringLiteral("COMMIT"));
  SqliteConnection reader(file);
  EXPECT_NE(contentOf(reader), before);
  EXPECT_EQ(integrityOf(reader), QStringLiteral("ok"));
}

// What the sqlite3 command prints for a statement on a file.
QString sqliteOutput(const QString& file, const QString& statement) {
  QProcess process;
  process.start(QStringLiteral("sqlite3"), {file, statement});
  process.waitForFinished();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class JournalCrashTest : public DbTest {};

// The application's own connection, in the refresh's replacement of every row: the database file
// and its journal as they are at a moment after pages went to the file and before the commit
// (what a crash or a power cut leaves) open as the rows before the transaction.
TEST_F(JournalCrashTest, FilesCopiedMidReplacementOpenAsTheRowsBefore) {
  auto owner = SubscriptionCompanion::insert(QStringLiteral("sub"), QStringLiteral("u"), QDateTime());
  const std::int64_t sub = run(SubscriptionDao(db()).insertRow(owner));
  const auto rows = [](const char* prefix, char letter) {
    std::vector<CoreConfigCompanion> made;
    for (int i = 0; i < kRows; ++i) {
      auto row = CoreConfigCompanion::insert(QString::fromLatin1(prefix) + QString::number(i),
                                             QStringLiteral("outbound"), QString(), 0, 0);
      row.data = std::optional<QString>(bodyOf(i, letter));
      made.push_back(row);
    }
    return made;
  };
  const ConfigWriteResult stored = run(ConfigWriter::writeRowsInTransaction(db(), rows("old", 'a'), sub));
  const QString before = dumpOf(file());
  const QByteArray fileBefore = bytesOf(file());

  // Copies taken before the replacement inserts the given rows: early on, and before its last row.
  struct Copy {
    int atInsert;
    QString path;
  };
  TempDir copies;
  auto taken = std::make_shared<std::vector<Copy>>(std::vector<Copy>{
      {kRows / 3, copies.file(QStringLiteral("early.sqlite"))},
      {kRows, copies.file(QStringLiteral("late.sqlite"))},
  });
  auto inserts = std::make_shared<std::atomic<int>>(0);
  const QString live = file();
  SqliteConnection::setStatementHookForTesting([taken, inserts, live](const QString& sql) {
    if (!sql.startsWith(QStringLiteral("INSERT"))) return;
    // A statement may insert several rows, one group of values each: the copy is taken before
    // the statement that inserts the given row.
    const int first = *inserts + 1;
    const int last = (*inserts += 1 + static_cast<int>(sql.count(QStringLiteral("), ("))));
    for (const Copy& copy : *taken) {
      if (copy.atInsert < first || copy.atInsert > last) continue;
      QFile::copy(live, copy.path);
      QFile::copy(live + QStringLiteral("-journal"), copy.path + QStringLiteral("-journal"));
    }
  });
  const QSet<std::int64_t> deleting(stored.ids.begin(), stored.ids.end());
  run(ConfigWriter::replaceRowsInTransaction(db(), deleting, rows("new", 'b'), sub));
  SqliteConnection::setStatementHookForTesting({});
  ASSERT_EQ(inserts->load(), kRows);
  EXPECT_FALSE(dumpOf(file()) == before);

  for (const Copy& copy : *taken) {
    SCOPED_TRACE(copy.path.toStdString());
    ASSERT_TRUE(QFile::exists(copy.path + QStringLiteral("-journal")));
    EXPECT_NE(bytesOf(copy.path), fileBefore) << "pages reached the database file before the commit";
    // The first reader finds the journal hot and rolls the file back.
    EXPECT_TRUE(dumpOf(copy.path) == before);
    EXPECT_FALSE(QFile::exists(copy.path + QStringLiteral("-journal")));
    EXPECT_EQ(sqliteOutput(copy.path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
  }
}

}  // namespace
}  // namespace tovik::test
