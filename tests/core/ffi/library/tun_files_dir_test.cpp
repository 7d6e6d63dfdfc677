// The VPN data directory held by the facade and the fixed paths below it.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn_constants.h"
#include "library_double.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

// A facade whose native side answers `answer` and counts how often it was asked.
struct Facade {
  // The lambda counts through `this`, so a Facade has to stay where it was constructed: a copied
  // or moved one would still count in the old object. `asked` is declared before `api`, so it is
  // already zero when the facade receives the lambda.
  explicit Facade(QString answer)
      : api(AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(libraryDoublePath()),
                                     [this, answer]() -> QCoro::Task<QString> {
                                       ++asked;
                                       co_return answer;
                                     }}) {}
  int asked = 0;
  AppHostApi api;
};

TEST(TunFilesDir, IsSetOnceFromTheNativeSideAsANormalisedAbsolutePath) {
  // The `..` steps back out of `Tovik` and the path enters it again, so cleaning gives
  // `/home/u/.local/share/Tovik`, without the trailing slash.
  Facade facade(QStringLiteral("/home/u/.local/share/Tovik/../Tovik/"));
  EXPECT_EQ(facade.api.tunFilesDir(), QString());
  runTask(facade.api.initTunFilesDir());
  // The second call finds the directory set and must not ask again, which is why `asked` stays at
  // 1.
  runTask(facade.api.initTunFilesDir());
  EXPECT_EQ(facade.api.tunFilesDir(), QStringLiteral("/home/u/.local/share/Tovik"));
  EXPECT_EQ(facade.asked, 1);

  const VpnConstants paths = facade.api.vpnConstants();
  EXPECT_EQ(paths.runDir(), QStringLiteral("/home/u/.local/share/Tovik/run"));
  EXPECT_EQ(paths.startPath(), QStringLiteral("/home/u/.local/share/Tovik/run/start.json"));
  EXPECT_EQ(paths.datDir(), QStringLiteral("/home/u/.local/share/Tovik/dat"));
}

TEST(TunFilesDir, AnAnswerThatIsNotAnAbsolutePathLeavesItUnsetAndFails) {
  // A null string, a bare relative path and a dotted one all have to end in the same StateError.
  for (const QString& answer : {QString(), QStringLiteral("relative/dir"), QStringLiteral("./x")}) {
    Facade facade(answer);
    try {
      runTask(facade.api.initTunFilesDir());
      ADD_FAILURE() << "accepted " << answer.toStdString();
    } catch (const StateError& e) {
      EXPECT_EQ(e.message(), "VPN data directory is unavailable");
    }
    EXPECT_EQ(facade.api.tunFilesDir(), QString());
  }
}

TEST(VpnConstants, FallBackToRelativePathsWhileTheDirectoryIsUnknown) {
  // With an empty directory the parts are joined without a leading slash; `/run` would point at
  // the root of the file system.
  const VpnConstants paths{QString()};
  EXPECT_EQ(paths.runDir(), QStringLiteral("run"));
  EXPECT_EQ(paths.startPath(), QStringLiteral("run/start.json"));
  EXPECT_EQ(paths.datDir(), QStringLiteral("dat"));
}

TEST(VpnConstants, CurrentFollowsTheFacadeOfTheProcess) {
  auto facade = std::make_shared<Facade>(QStringLiteral("/data/tovik"));
  // The aliasing constructor hands out a pointer to `api` that shares ownership of the whole
  // Facade, so the counter behind the lambda lives as long as the installed instance.
  AppHostApi::setInstance(std::shared_ptr<AppHostApi>(facade, &facade->api));
  EXPECT_EQ(VpnConstants::current().datDir(), QStringLiteral("dat"));
  runTask(AppHostApi::instance().initTunFilesDir());
  EXPECT_EQ(VpnConstants::current().datDir(), QStringLiteral("/data/tovik/dat"));
  // The instance belongs to the whole process, so it is taken out again before other tests run.
  AppHostApi::setInstance(nullptr);
}

}  // namespace
}  // namespace tovik::test
