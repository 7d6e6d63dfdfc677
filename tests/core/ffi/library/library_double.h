/*
 * Loads the double, resolves its exported control functions into typed pointers and forwards each
 * call through them. The script, the recorded requests and the counters live in the loaded library
 * and not in this object, so they carry over from one object to the next until reset is called.
 */
#pragma once

// Control of the scripted core library built for these tests. It is opened through the same
// file as the worker opens, so both reach the same loaded instance and its counters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <QLibrary>
#include <QString>
#include <gtest/gtest.h>

#include "core/tools/json.h"
#include "support/test_paths.h"

namespace tovik::test {

inline QString libraryDoublePath() { return requiredTestPath("TOVIK_LIBXRAY_DOUBLE"); }

class LibraryDouble {
 public:
  // Problems are recorded as test failures without leaving the constructor, since the fatal ASSERT
  // macros cannot be used in one.
  explicit LibraryDouble(const QString& path = libraryDoublePath()) : library_(path) {
    if (!library_.load()) ADD_FAILURE() << library_.errorString().toStdString();
    bind(reset_, "DoubleReset");
    bind(queueReply_, "DoubleQueueReply");
    bind(setPause_, "DoubleSetPauseMillis");
    bind(counter_, "DoubleCounter");
    bind(requestCount_, "DoubleRequestCount");
    bind(request_, "DoubleRequest");
  }

  void reset() { reset_(); }
  void queueReply(std::string_view bytes) { queueReply_(bytes.data(), bytes.size()); }
  void queueJson(const Json& reply) { queueReply(writeJsonCompact(reply)); }
  // The pointer decides, not the length: queueReply("") passes a non-null pointer and scripts an
  // empty text.
  void queueNullReply() { queueReply_(nullptr, 0); }
  void setPauseMillis(int millis) { setPause_(millis); }

  // The numbers passed here and below must match the switch in DoubleCounter.
  int invokes() { return counter_(0); }
  int frees() { return counter_(1); }
  int strayFrees() { return counter_(2); }
  int mostAtOnce() { return counter_(3); }
  // Reset leaves this count alone, unlike the others.
  int unreleased() { return counter_(4); }

  std::vector<std::string> requests() {
    std::vector<std::string> texts;
    for (int i = 0; i < requestCount_(); ++i) {
      // The first call passes no buffer and only learns the length; the second copies into a
      // string of that size.
      std::string text(static_cast<std::size_t>(request_(i, nullptr, 0)), '\0');
      request_(i, text.data(), text.size());
      texts.push_back(std::move(text));
    }
    return texts;
  }

  // The payload of the only request received so far.
  Json onlyPayload() {
    const auto texts = requests();
    if (texts.size() != 1) {
      ADD_FAILURE() << "expected one request, got " << texts.size();
      return Json();
    }
    return parseJson(texts.front()).value("payload", Json());
  }

 private:
  // F comes from the member's declaration, and the cast checks nothing, so each pointer type must
  // match the exported signature.
  template <typename F>
  void bind(F& function, const char* name) {
    function = reinterpret_cast<F>(library_.resolve(name));
    if (!function) ADD_FAILURE() << "missing " << name;
  }

  QLibrary library_;
  void (*reset_)() = nullptr;
  void (*queueReply_)(const char*, std::size_t) = nullptr;
  void (*setPause_)(int) = nullptr;
  int (*counter_)(int) = nullptr;
  int (*requestCount_)() = nullptr;
  long long (*request_)(int, char*, std::size_t) = nullptr;
};

}  // namespace tovik::test
