/*
 * Checks the texts that describe the Windows core tasks: the task XML, the core's arguments line
 * and the reading back of a registered definition. Built texts are encoded as UTF-16 with a byte
 * order mark and compared byte for byte with fixture files, so a change of wording or line ends
 * also needs new fixtures. The query tests go the other way: they decode XML as a tool might print
 * it and ask whether it runs the expected command with the expected arguments.
 */
#include "platform/win/pure/core_task_definitions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/win/pure/windows_argument_quoting.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::win {
namespace {

std::string readFixture(const char* name) {
  QFile file(test::testDataFile(QString::fromLatin1(name)));
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void. A
  // missing file gives an empty string and fails the comparison too.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// The ampersand and the spaces are deliberate: the path has to be escaped in XML and still be
// recognised after decoding. The fixtures contain it, so both change together.
const std::u16string kLauncher = u"C:\\Program Files\\Tovik & Co\\TovikCoreLauncher.exe";
const std::u16string kArgsFile = u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\Tovik\\core-task\\core.args.txt";

TEST(CoreTaskFiles, TaskDefinitionsAreByteExact) {
  EXPECT_EQ(utf16LeWithBom(taskXml(kLauncher, quoteWindowsArgument(kArgsFile))), readFixture("task-core.xml"));
  EXPECT_EQ(utf16LeWithBom(taskXml(u"C:\\Windows\\system32\\taskkill.exe", stopTaskArguments(kCoreExeName))),
            readFixture("task-stop.xml"));
}

TEST(CoreTaskFiles, XmlLintAcceptsTheDefinition) {
  test::TempDir dir;
  QFile out(dir.file("task.xml"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  // Puts markup characters and both kinds of quotes into the command and the arguments. The test
  // needs xmllint on the search path.
  const std::string bytes = utf16LeWithBom(taskXml(u"C:\\a<b>&c.exe", u"\"x\" 'y'"));
  out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  out.close();
  QProcess lint;
  lint.start("xmllint", {"--noout", out.fileName()});
  ASSERT_TRUE(lint.waitForFinished(30000));
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST(CoreTaskFiles, ArgumentsFileIsByteExact) {
  const std::vector<std::u16string> arguments{
      u"run",         u"-set-dns=false",
      u"-dns",        u"172.19.0.2:53",
      u"-interface",  u"Ethernet 2",
      u"-config",     u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\Tovik\\run\\core-inputs\\input-1a2b\\xray.json",
      u"-error-file", u"C:\\Users\\ann\\AppData\\Roaming\\Tovik\\Tovik\\run\\core-inputs\\input-1a2b\\xray.json.error"};
  EXPECT_EQ(utf16LeWithBom(coreArgumentsLine(u"C:\\Program Files\\Tovik\\TovikCore.exe", arguments)),
            readFixture("core.args.txt"));
}

TEST(CoreTaskFiles, EscapesRoundTrip) {
  EXPECT_EQ(xmlEscape(u"a&<b>\"'"), u"a&amp;&lt;b&gt;\"'");
  // Unescaping must be a single pass: "&amp;lt;" becomes "&lt;" and not "<". It also accepts the
  // quote entities, which xmlEscape does not produce.
  EXPECT_EQ(xmlUnescape(u"&amp;lt; &quot;&apos;&lt;&gt;"), u"&lt; \"'<>");
}

TEST(TaskQuery, RunsWhatItShould) {
  const std::u16string xml = taskXml(kLauncher, quoteWindowsArgument(kArgsFile));
  const std::string utf16 = utf16LeWithBom(xml);
  const std::string utf8 = utf16ToUtf8(xml);
  // The same definition as UTF-16, as UTF-16 with one stray byte that makes the length odd, and as
  // UTF-8.
  for (const std::string& output : {utf16, utf16 + "\x01", utf8}) {
    const std::u16string decoded = decodeTaskXml(output);
    EXPECT_TRUE(taskXmlRuns(decoded, kLauncher, quoteWindowsArgument(kArgsFile)));
    // Letter case does not matter, the drive letter included.
    EXPECT_TRUE(
        taskXmlRuns(decoded, u"c:\\program files\\tovik & co\\tovikcorelauncher.exe", quoteWindowsArgument(kArgsFile)));
  }
  EXPECT_FALSE(taskXmlRuns(xml, u"D:\\Other\\TovikCoreLauncher.exe", quoteWindowsArgument(kArgsFile)));
  EXPECT_FALSE(taskXmlRuns(xml, kLauncher, quoteWindowsArgument(u"C:\\elsewhere\\core.args.txt")));
  EXPECT_FALSE(taskXmlRuns(u"<Task/>", kLauncher, u""));
  const std::u16string stop = taskXml(u"C:\\Windows\\system32\\taskkill.exe", stopTaskArguments(kCoreExeName));
  // The file name and arguments match here; the folder alone must be enough to say no.
  EXPECT_FALSE(taskXmlRuns(stop, u"C:\\Temp\\taskkill.exe", stopTaskArguments(kCoreExeName)));
}

// 0xC3 opens a two-byte sequence, but "(" cannot continue it. Only the broken byte is replaced,
// and the bracket is kept.
TEST(TaskQuery, MalformedUtf8IsReplaced) { EXPECT_EQ(decodeTaskXml(std::string("a\xC3(b")), u"a\uFFFD(b"); }

}  // namespace
}  // namespace tovik::win
