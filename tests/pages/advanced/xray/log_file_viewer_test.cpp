// The log viewer over a real file that grows, shrinks and jumps, driven by a hand-cranked timer,
// with the real coordinator (fake native side) for the connection changes.

#include <QFile>
#include <gtest/gtest.h>

#include "pages/advanced/xray/logs/log_file_viewer_controller.h"
#include "pages/advanced/xray/logs/log_file_window.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Checks the log viewer in two layers: first the functions that cut raw bytes into whole lines and
// decide whether the view follows the end, then the controller that uses a file on disk. A
// controller test changes the file with write() and calls poll(), which fires the captured timer
// callback and waits for the read to finish. Each read's offset is recorded, where -1 asks for the
// tail and another value continues from a known position. The tests use that record to tell an
// incremental read from a restart, and the page state to see what was published.
TEST(LogFileWindow, DropsThePartialFirstLine) {
  EXPECT_EQ(dropPartialFirstLine("abc\ndef\n"), QByteArray("def\n"));
  // Without a line feed the whole piece is part of an unfinished line, so nothing is left.
  EXPECT_EQ(dropPartialFirstLine("abc"), QByteArray());
  EXPECT_EQ(dropPartialFirstLine("abc\n"), QByteArray());
  // A leading line feed ends an empty partial line, so only that one byte goes.
  EXPECT_EQ(dropPartialFirstLine("\nx"), QByteArray("x"));
}

TEST(LogFileWindow, SplitsOnEveryTerminatorWithoutATrailingEmptyLine) {
  struct Case {
    QByteArray bytes;
    QStringList lines;
  };
  // "\r\n" counts as one terminator, so "a\r\nb\rc\nd" gives four lines and no empty one. An empty
  // line in the middle is kept, and each invalid UTF-8 byte becomes one replacement character.
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\xff\xfe ok\n", {QStringLiteral("\ufffd\ufffd ok")}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLogLines(c.bytes), c.lines) << c.bytes.toStdString();
}

// Trims the array in place and returns whether anything was cut.
TEST(LogFileWindow, TrimsToOneMebibyteAtALineStart) {
  QByteArray small(100, 'x');
  EXPECT_FALSE(trimLogWindow(small));
  EXPECT_EQ(small.size(), 100);
  // The total is 11 + (kLogWindowBytes - 4) + 5, which is 12 bytes over the limit. Cutting 12
  // bytes lands one byte inside the run of b's, so the rest of that line goes too and only
  // "tail\n" remains.
  QByteArray big = QByteArray(10, 'a') + '\n' + QByteArray(kLogWindowBytes - 5, 'b') + '\n' + "tail\n";
  EXPECT_TRUE(trimLogWindow(big));
  EXPECT_EQ(big, QByteArray("tail\n"));
}

TEST(LogFileWindow, FollowsWithinFortyEightPixelsOfTheEnd) {
  struct Case {
    double max, position;
    bool follows;
  };
  // The distance to the end must be below 48: 1000 - 953 = 47 follows, 1000 - 952 = 48 does not.
  // Content that does not scroll (0, 0) and a position past the end (100, 200) both count as being
  // at the end.
  for (const Case& c : std::vector<Case>{{1000, 1000, true},
                                         {1000, 953, true},
                                         {1000, 952, false},
                                         {1000, 0, false},
                                         {0, 0, true},
                                         {100, 200, true}}) {
    EXPECT_EQ(followsTailAt(c.max, c.position), c.follows) << c.max << " " << c.position;
  }
}

class LogFileViewerTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    coordinator = make();
    // Only names the path. The file is missing until a test calls write(), which some tests rely
    // on.
    path = dir_.file(QStringLiteral("error.log"));
  }
  void TearDown() override {
    if (holder) run(holder->close());
    holder.reset();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  // Appends by default; passing false replaces the content, which is how a test makes the file
  // shrink. The file closes on return, so the bytes are on disk before the next poll.
  void write(const QByteArray& bytes, bool append = true) {
    QFile file(path);
    // The | binds tighter than the ?:, so Truncate belongs to the second choice only and never
    // reaches an append.
    ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  void open() {
    LogFileViewerController::Dependencies d;
    // Keeps the callback instead of starting a timer, so no read happens merely because time
    // passes.
    d.startTimer = [this](QObject*, std::function<void()> t) { tick = std::move(t); };
    // Notes the offset and then hands over to the real reader, so the tests see both the request
    // and its true result.
    d.readLog = [this](QString p, std::int64_t limit, std::int64_t offset) {
      reads.push_back(offset);
      return RuntimeDiagnosticFiles::readLog(std::move(p), limit, offset);
    };
    d.exportLog = [this](QString p, QString name) -> QCoro::Task<bool> {
      // Recorded before the possible throw, so a failed export still shows that it was attempted.
      exports.push_back(name);
      if (exportFailure) throw FileSystemError("Log file is unavailable", p.toStdString());
      co_return true;
    };
    holder = std::make_unique<LogFileViewerController>(*coordinator, LogFileViewerParams{"Error log", path}, ui, d);
    ASSERT_TRUE(waitUntil([&] { return !holder->isReading(); }));
    idle();
  }
  // One timer tick, run until its read has been published.
  void poll() {
    // Counted before the tick, because isReading() can still be false just after it. Waiting for a
    // larger count as well keeps the wait from ending before the read has begun. A tick may cause
    // more than one read, hence the comparison with > and not an exact number.
    const int before = int(reads.size());
    tick();
    ASSERT_TRUE(waitUntil([&] { return int(reads.size()) > before && !holder->isReading(); }));
    idle();
  }
  void idle() { settle(50); }
  const LogFileViewerPageState& state() const { return holder->state(); }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  RecordingPageUi ui;
  std::unique_ptr<LogFileViewerController> holder;
  std::function<void()> tick;
  std::vector<std::int64_t> reads;
  QStringList exports;
  bool exportFailure = false;
  QString path;
};

TEST_F(LogFileViewerTest, FollowsAGrowingFileByReadingOnlyWhatWasAdded) {
  write("first\nsecond\n");
  open();
  EXPECT_TRUE(state().fileExists);
  EXPECT_FALSE(state().truncated);
  EXPECT_EQ(state().lines, (QStringList{"first", "second"}));
  EXPECT_EQ(reads, (std::vector<std::int64_t>{-1}));

  write("third\n");
  poll();
  EXPECT_EQ(state().lines, (QStringList{"first", "second", "third"}));
  // "first\n" is 6 bytes and "second\n" is 7, so reading continues at 13.
  EXPECT_EQ(reads.back(), 13);  // only the added bytes

  poll();  // nothing new: the same window is shown again
  // 13 plus the 6 bytes of "third\n". A poll that finds nothing new must not add lines or move the
  // window.
  EXPECT_EQ(reads.back(), 19);
  EXPECT_EQ(state().lines.size(), 3);
}

TEST_F(LogFileViewerTest, RestartsAtTheTailWhenTheFileShrinks) {
  write("one\ntwo\nthree\n");
  open();
  // Takes the file from 14 bytes to 4, so the position reached so far lies beyond its end.
  write("new\n", false);
  poll();
  // The incremental read saw a smaller file and read the tail instead of appending.
  EXPECT_EQ(reads.back(), -1);
  EXPECT_EQ(state().lines, (QStringList{"new"}));
  EXPECT_FALSE(state().truncated);
}

TEST_F(LogFileViewerTest, AJumpOfMoreThanOneReadIsSkippedAndTheWindowStaysWithinOneMebibyte) {
  write("start\n");
  open();
  QByteArray chunk;
  // Grows the chunk until it alone is larger than the window, so the addition cannot be taken in
  // as one incremental read.
  for (int i = 0; chunk.size() <= kLogWindowBytes + 10; ++i) chunk += "line " + QByteArray::number(i) + "\n";
  write(chunk + "last\n");
  poll();
  EXPECT_EQ(reads.back(), -1);
  EXPECT_TRUE(state().truncated);
  EXPECT_FALSE(state().lines.contains("start"));
  EXPECT_EQ(state().lines.back(), "last");
  std::int64_t shown = 0;
  // The extra 1 stands for the line feed that splitting removed.
  for (const QString& line : state().lines) shown += line.toUtf8().size() + 1;
  EXPECT_LE(shown, kLogWindowBytes);
  // The first line shown is whole: it follows a line feed of the file.
  EXPECT_TRUE(state().lines.front().startsWith("line "));
}

TEST_F(LogFileViewerTest, AppendsPastOneMebibyteDropTheOldestLinesAndShowTheBanner) {
  QByteArray half;
  // Each block is about three quarters of the window. The first fits whole; the second still fits
  // in one read, but together they reach about one and a half windows, so the oldest lines must
  // go.
  for (int i = 0; half.size() < kLogWindowBytes * 3 / 4; ++i) half += "a" + QByteArray::number(i) + "\n";
  write(half);
  open();
  EXPECT_FALSE(state().truncated);
  write(half);
  poll();
  EXPECT_NE(reads.back(), -1);  // incremental: the jump is within one read
  EXPECT_TRUE(state().truncated);
  std::int64_t shown = 0;
  for (const QString& line : state().lines) shown += line.size() + 1;
  EXPECT_LE(shown, kLogWindowBytes);
  // The numbering starts at 0, so the last line carries the count of line feeds minus one.
  EXPECT_EQ(state().lines.back(), "a" + QString::number(half.count('\n') - 1));
}

TEST_F(LogFileViewerTest, OpeningALargeFileShowsOnlyWholeLinesOfItsLastMebibyte) {
  QByteArray big;
  for (int i = 0; big.size() < 5 * kLogWindowBytes; ++i) big += "entry " + QByteArray::number(i) + "\n";
  write(big);
  open();
  EXPECT_TRUE(state().truncated);
  EXPECT_TRUE(state().lines.front().startsWith("entry "));
  // Searching from size - 2 skips the final line feed and finds the one before the last line. For
  // "a\nbc\n" (5 bytes) that is index 1, and right(5 - 1 - 1) gives "bc\n".
  EXPECT_EQ(state().lines.back().toUtf8() + "\n", big.right(big.size() - big.lastIndexOf('\n', big.size() - 2) - 1));
}

TEST_F(LogFileViewerTest, AMissingFileIsShownAsMissingAndFollowedOnceItAppears) {
  open();
  EXPECT_FALSE(state().fileExists);
  // A missing file is an ordinary state and not an error, unlike the folder in the next test.
  EXPECT_EQ(state().failure, nullptr);
  write("hello\n");
  poll();
  EXPECT_TRUE(state().fileExists);
  EXPECT_EQ(state().lines, QStringList{"hello"});
  QFile::remove(path);
  poll();
  EXPECT_FALSE(state().fileExists);
  EXPECT_TRUE(state().lines.isEmpty());
}

TEST_F(LogFileViewerTest, AFolderAtThePathIsAReadFailureAndTheNextReadStartsAtTheTail) {
  // A folder in the log's place exists but cannot be read as a file, which gives a failure where a
  // missing file gives none.
  QDir().mkpath(path);
  open();
  EXPECT_FALSE(state().fileExists);
  ASSERT_NE(state().failure, nullptr);
  QDir().rmdir(path);
  write("back\n");
  poll();
  EXPECT_EQ(reads.back(), -1);
  EXPECT_EQ(state().failure, nullptr);
  EXPECT_EQ(state().lines, QStringList{"back"});
}

TEST_F(LogFileViewerTest, ANewConnectionClearsTheListAndRestartsAtTheTail) {
  storeServerForAllTraffic();
  write("old session\n");
  open();
  EXPECT_EQ(state().lines, QStringList{"old session"});
  // Replaces the old content without a poll, so the holder still shows "old session" when the
  // connection starts.
  write("", false);
  write("new session\n");
  ConnectionApplyOptions connect;
  connect.connect = true;
  run(coordinator->apply(run(coordinator->configuration()), connect));
  ASSERT_TRUE(waitUntil([&] { return coordinator->view().phase == ConnectionPhase::connected; }));
  ASSERT_TRUE(waitUntil([&] { return !holder->isReading() && state().lines == QStringList{"new session"}; }));
  // The change started a fresh read at once, without waiting for the timer.
  EXPECT_EQ(reads.back(), -1);
  EXPECT_EQ(state().lines, QStringList{"new session"});
}

TEST_F(LogFileViewerTest, NothingIsPublishedAfterClose) {
  write("a\n");
  open();
  run(holder->close());
  write("b\n");
  // Calls the callback by hand, as a late timer would. poll() does not fit here, since it waits
  // for a new read that a closed holder need not start.
  tick();
  idle();
  EXPECT_EQ(state().lines, QStringList{"a"});
}

TEST_F(LogFileViewerTest, ExportAsksFirstAndReportsAFailureInTheMessageBar) {
  open();
  run(holder->exportLog());
  EXPECT_TRUE(ui.confirmations.empty());  // no file: nothing to export

  write("x\n");
  poll();
  // Scripts the user's answer to the question: first a refusal, which must leave `exports` empty,
  // and later a consent.
  ui.confirmAnswers = {false};
  run(holder->exportLog());
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].subject, std::optional<QString>("error.log"));
  EXPECT_EQ(ui.confirmations[0].message, "This log remains on this device unless you export it.");
  EXPECT_TRUE(exports.isEmpty());

  ui.confirmAnswers = {true};
  exportFailure = true;
  run(holder->exportLog());
  EXPECT_EQ(exports, QStringList{"error.log"});
  ASSERT_TRUE(state().exportMessage.has_value());
  // Checks only the heading, since the text after the line break depends on the failure.
  EXPECT_TRUE(state().exportMessage->startsWith("Export failed\n")) << state().exportMessage->toStdString();
  EXPECT_FALSE(state().exporting);
}

TEST_F(LogFileViewerTest, FollowingChangesOnlyWhenAsked) {
  open();
  EXPECT_TRUE(state().followTail);
  holder->setFollowTail(false);
  EXPECT_FALSE(state().followTail);
  write("z\n");
  poll();
  EXPECT_FALSE(state().followTail);  // a poll never switches following back on
}

}  // namespace
}  // namespace tovik::test
