// The road of one call: request text, size checks on both sides, the worker's order, the
// binding's failures and the release of every reply.

#include <QDirIterator>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/ffi/library/native_library.h"
#include "road_fixture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::test {
namespace {

constexpr std::size_t kLimit = 16 * 1024 * 1024;

TEST_F(RoadTest, XrayVersionSendsTheBareIndentedEnvelope) {
  library_.queueReply(R"({"success":true,"data":{"version":"25.1.1"},"error":""})");
  EXPECT_EQ(runTask(api_.xrayVersion()), "25.1.1");
  ASSERT_EQ(library_.requests().size(), 1u);
  EXPECT_EQ(library_.requests().front(), "{\n  \"apiVersion\": 3,\n  \"method\": \"xrayVersion\"\n}");
  EXPECT_EQ(library_.frees(), 1);
}

// The configuration texts are mostly line breaks, each written as two bytes, which halves
// the work of writing sixteen megabytes of request.
std::string configOfRequestSize(std::size_t requestBytes) {
  const std::size_t frame =
      writeJsonIndented(LibXrayInvokeRequest::make(LibXrayMethod::testXray, Json{{"xrayJson", ""}}).toJson()).size();
  const std::size_t room = requestBytes - frame;
  return std::string(room / 2, '\n') + std::string(room % 2, 'a');
}

TEST_F(RoadTest, RequestOfExactlyTheLimitIsSentAndOneByteMoreNeverReachesTheWorker) {
  EXPECT_EQ(runTask(api_.testXray(configOfRequestSize(kLimit))), "");
  ASSERT_EQ(library_.invokes(), 1);
  EXPECT_EQ(library_.requests().front().size(), kLimit);

  expectFailure<FormatError>(api_.testXray(configOfRequestSize(kLimit + 1)),
                             "libXray invoke request exceeds the 16 MiB size limit");
  EXPECT_EQ(library_.invokes(), 1) << "the oversized request reached the library";
}

TEST_F(RoadTest, ReplyOfExactlyTheLimitIsParsedAndOneByteMoreFails) {
  // Nesting that the parser refuses at once: the reply at the limit gets past the size check
  // and reaches the parser, without the cost of parsing sixteen megabytes.
  library_.queueReply(std::string(kLimit, '['));
  library_.queueReply(std::string(kLimit + 1, '['));

  EXPECT_EQ(runTask(api_.testXray("{}")), "invalid libXray response");
  expectFailure<FormatError>(api_.testXray("{}"), "libXray invoke response exceeds the 16 MiB size limit");
  EXPECT_EQ(library_.frees(), 2);
}

TEST_F(RoadTest, CallsRunOneAtATimeInTheirOrderAndAFailureDoesNotDisturbTheNext) {
  library_.setPauseMillis(5);
  library_.queueNullReply();
  library_.queueReply(R"({"success":false,"error":"second"})");
  library_.queueReply("[]");
  library_.queueReply(R"({"success":true,"error":""})");

  // All four are queued before any of them is awaited.
  auto first = api_.testXray("1");
  auto second = api_.testXray("2");
  auto third = api_.testXray("3");
  auto fourth = api_.testXray("4");
  expectFailure<StateError>(std::move(first), "CGoInvoke returned a null response");
  EXPECT_EQ(runTask(std::move(second)), "second");
  EXPECT_EQ(runTask(std::move(third)), "invalid libXray response");  // not a failure of the call
  EXPECT_EQ(runTask(std::move(fourth)), "");

  std::vector<std::string> order;
  for (const auto& request : library_.requests())
    order.push_back(parseJson(request)["payload"]["xrayJson"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(library_.mostAtOnce(), 1);
  EXPECT_EQ(library_.frees(), 3) << "the null reply has nothing to release";
}

TEST_F(RoadTest, ReplyThatIsNotStrictUtf8FailsAndIsStillReleasedOnce) {
  const std::vector<std::string> replies = {
      "\xff\xfe{}",
      R"({"success":false,"error":")"
      "\xC0\xAF"
      R"("})",  // overlong
      R"({"success":false,"error":")"
      "\xED\xA0\x80"
      R"("})",  // encoded surrogate
      R"({"success":false,"error":"cut )"
      "\xE4\xB8",  // cut-off sequence at the end
      R"({"success":false,"error":")"
      "\xF4\x90\x80\x80"
      R"("})",  // above U+10FFFF
  };
  for (const auto& reply : replies) library_.queueReply(reply);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_THROW(runTask(api_.testXray("{}")), FormatError) << i;
  }
  EXPECT_EQ(library_.frees(), static_cast<int>(replies.size()));
  // The worker goes on; four-byte characters and noncharacters are UTF-8 all the same.
  library_.queueReply(R"({"success":false,"error":"après"})");
  EXPECT_EQ(runTask(api_.testXray("{}")), "après");
  library_.queueReply("{\"success\":false,\"error\":\"\xF0\x9F\x9A\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF\"}");
  EXPECT_EQ(runTask(api_.testXray("{}")), "\xF0\x9F\x9A\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF");
}

TEST(CoreLibraryBinding, MissingLibraryFailsEachCallUntilItIsPutInPlace) {
  TempDir folder;
  const QString path = folder.file(NativeLibrary::fileName());
  AppHostApi api(AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(path), {}});

  EXPECT_EQ(runTask(api.xrayVersion()), "");
  EXPECT_THROW(runTask(api.testXray("{}")), NativePlatformError);

  ASSERT_TRUE(QFile::copy(libraryDoublePath(), path));
  LibraryDouble placed(path);
  placed.queueReply(R"({"success":true,"data":{"version":"1.0"},"error":""})");
  EXPECT_EQ(runTask(api.xrayVersion()), "1.0");
  EXPECT_EQ(placed.invokes(), 1);
  EXPECT_EQ(placed.frees(), 1);
}

TEST(CoreLibraryBinding, ALibraryPathSetLaterIsOpenedAtTheNextCall) {
  TempDir folder;
  auto worker = std::make_shared<CoreLibraryWorker>(folder.file(QStringLiteral("absent.so")));
  AppHostApi api(AppHostApi::Dependencies{worker, {}});
  EXPECT_THROW(runTask(api.testXray("{}")), NativePlatformError);

  LibraryDouble library;
  library.reset();
  worker->setLibraryPath(libraryDoublePath());
  EXPECT_EQ(runTask(api.testXray("{}")), "");
  EXPECT_EQ(library.invokes(), 1);
  EXPECT_EQ(library.frees(), 1);
}

TEST(CoreLibraryBinding, TheApplicationFolderComesBeforeTheSystemSearch) {
  TempDir folder;
  EXPECT_EQ(NativeLibrary::defaultLocation(folder.path()), NativeLibrary::fileName());
  QFile beside(folder.file(NativeLibrary::fileName()));
  ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
  beside.close();
  EXPECT_EQ(NativeLibrary::defaultLocation(folder.path()), beside.fileName());
}

// The binding is the one place that calls into the core library.
TEST(CoreLibraryBinding, NoOtherSourceCallsTheEntryPoints) {
  const QString src = test::sourceDir() + QStringLiteral("/src");
  QStringList callers;
  QDirIterator it(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    if (text.contains("CGoInvoke") || text.contains("CGoFree")) callers << QDir(src).relativeFilePath(file.fileName());
  }
  callers.sort();
  EXPECT_EQ(callers, (QStringList{QStringLiteral("core/ffi/library/native_library.cpp"),
                                  QStringLiteral("core/ffi/library/native_library.h")}));
}

}  // namespace
}  // namespace tovik::test
