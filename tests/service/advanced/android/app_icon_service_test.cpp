// Icons of installed applications: one fetch per package, a clear that drops running fetches.
#include "service/advanced/android/app_icon_service.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

// Encodes a real 2 by 2 image, because the service has to decode the bytes before it can hand out
// an icon.
QByteArray pngBytes() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The test changes these fields between loads, and the fetch function reads them through a
// reference, so this object must outlive the service's fetches.
struct Fetches {
  int count = 0;
  // When set, a fetch waits here, which lets a test act while it is still running.
  std::shared_ptr<Completion> gate;
  // No value stands for a package without an icon, which differs from a failed fetch.
  std::optional<QByteArray> bytes;
  bool fail = false;
};

AppIconService::Fetch fetcher(Fetches& fetches) {
  return [&fetches](QString) -> QCoro::Task<std::optional<QByteArray>> {
    ++fetches.count;
    if (fetches.gate) {
      // The coroutine keeps its own reference, so resetting the field can't destroy the gate it
      // waits on.
      const auto gate = fetches.gate;
      co_await gate->wait();
    }
    // The outcome is read after the wait, so it can still be changed while the gate is closed.
    if (fetches.fail) throw StateError("no icon");
    const std::optional<QByteArray> bytes = fetches.bytes;
    co_return bytes;
  };
}

TEST(AppIconServiceTest, ConcurrentLoadsShareOneFetchAndMissingIconsAreCached) {
  Fetches fetches;
  fetches.gate = Completion::create();
  fetches.bytes = pngBytes();
  AppIconService service(fetcher(fetches));
  auto first = service.load("org.example");
  // The first fetch is still held at the gate, so this load must join it for the count to stay at
  // one.
  auto second = service.load("org.example");
  fetches.gate->set();
  const auto a = runTask(std::move(first));
  const auto b = runTask(std::move(second));
  EXPECT_EQ(fetches.count, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), QSize(2, 2));
  EXPECT_TRUE(service.resolved("org.example"));

  // Without a gate the later fetches finish without waiting.
  fetches.gate.reset();
  fetches.bytes.reset();
  EXPECT_FALSE(runTask(service.load("org.none")));
  EXPECT_FALSE(runTask(service.load("org.none")));
  EXPECT_EQ(fetches.count, 2);  // the missing icon is cached too

  // Both org.broken loads must reach the fetch, which takes the count from 2 to 4. The first
  // returns no icon instead of throwing.
  fetches.fail = true;
  EXPECT_FALSE(runTask(service.load("org.broken")));
  fetches.fail = false;
  EXPECT_FALSE(runTask(service.load("org.broken")));
  EXPECT_EQ(fetches.count, 4);  // a failure caches nothing
}

TEST(AppIconServiceTest, AClearDuringAFetchCachesNothing) {
  Fetches fetches;
  fetches.gate = Completion::create();
  fetches.bytes = pngBytes();
  AppIconService service(fetcher(fetches));
  auto load = service.load("org.example");
  // The clear finishes while the fetch is still at the gate, so it does not wait for it.
  runTask(service.clear());
  fetches.gate->set();
  // The fetch does deliver an image after the clear, but the load that started earlier must
  // neither return nor cache it.
  EXPECT_FALSE(runTask(std::move(load)));
  EXPECT_FALSE(service.resolved("org.example"));
}

}  // namespace
}  // namespace tovik
