// A call still waiting in the core-library worker's queue is withdrawn by its cancellation: it
// never reaches the library, and the calls around it are not disturbed.

#include <gtest/gtest.h>

#include <memory>

#include "core/ffi/library/core_library_worker.h"
#include "library_double.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::LibraryDouble;
using test::libraryDoublePath;
using test::runTask;

constexpr const char* kReply = R"({"success":true,"data":null,"error":""})";

TEST(CoreLibraryWorkerCancel, AQueuedCallIsWithdrawnAndNeverReachesTheLibrary) {
  LibraryDouble library;
  library.reset();
  auto worker = std::make_shared<CoreLibraryWorker>(libraryDoublePath());
  library.queueReply(kReply);
  library.queueReply(kReply);
  // The first call sleeps inside the library, so the second one is still queued when cancelled.
  library.setPauseMillis(300);

  auto running = worker->invoke(R"({"method":"first"})");
  CancellationSignal cancel;
  auto queued = worker->invoke(R"({"method":"second"})", cancel);
  cancel.cancel();

  EXPECT_THROW(runTask(std::move(queued)), CancelledError);
  EXPECT_EQ(runTask(std::move(running)), kReply);
  library.setPauseMillis(0);
  EXPECT_EQ(runTask(worker->invoke(R"({"method":"third"})")), kReply);

  const auto requests = library.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], R"({"method":"first"})");
  EXPECT_EQ(requests[1], R"({"method":"third"})");
  EXPECT_EQ(library.unreleased(), 0);
}

TEST(CoreLibraryWorkerCancel, ACancelledSignalQueuesNothingAndALateCancelChangesNothing) {
  LibraryDouble library;
  library.reset();
  auto worker = std::make_shared<CoreLibraryWorker>(libraryDoublePath());
  CancellationSignal before;
  before.cancel();
  EXPECT_THROW(runTask(worker->invoke("{}", before)), CancelledError);

  library.queueReply(kReply);
  CancellationSignal after;
  EXPECT_EQ(runTask(worker->invoke("{}", after)), kReply);
  after.cancel();  // the call has ended: nothing left to withdraw
  EXPECT_EQ(library.invokes(), 1);
}

}  // namespace
}  // namespace tovik
