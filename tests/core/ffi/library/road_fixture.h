#pragma once

// A facade whose worker opens the scripted library, with the library's script cleared before
// each test and a check after it that every reply was released exactly once.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/ffi/app_host_api.h"
#include "library_double.h"
#include "support/run_task.h"

namespace tovik::test {

class RoadTest : public ::testing::Test {
 protected:
  void SetUp() override { library_.reset(); }
  void TearDown() override {
    EXPECT_EQ(library_.unreleased(), 0) << "a reply was never released";
    EXPECT_EQ(library_.strayFrees(), 0) << "a reply was released twice or never handed out";
  }

  LibraryDouble library_;
  AppHostApi api_{AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(libraryDoublePath()), {}}};
};

// Runs the task and expects it to fail with E whose what() is `message`.
template <typename E, typename T>
void expectFailure(QCoro::Task<T>&& task, const std::string& message) {
  try {
    runTask(std::move(task));
    ADD_FAILURE() << "expected a failure: " << message;
  } catch (const E& e) {
    EXPECT_EQ(std::string(e.what()), message);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected failure: " << e.what();
  }
}

}  // namespace tovik::test
