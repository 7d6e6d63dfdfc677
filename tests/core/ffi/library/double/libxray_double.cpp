// A scripted core library. Each CGoInvoke records the request and returns the next scripted
// reply (a copy the caller must release with CGoFree); with nothing scripted it answers a
// successful empty reply. Counters let the tests see calls, releases and overlapping calls.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::mutex mutex;
  std::deque<std::optional<std::string>> replies;  // nothing: reply with a null pointer
  std::vector<std::string> requests;
  std::set<char*> outstanding;
  int invokes = 0;
  int frees = 0;
  int strayFrees = 0;
  int inside = 0;
  int maxInside = 0;
  int pauseMillis = 0;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

DOUBLE_EXPORT char* CGoInvoke(char* request) {
  State& s = state();
  std::optional<std::string> reply = std::string(R"({"success":true,"error":""})");
  int pause = 0;
  {
    std::lock_guard lock(s.mutex);
    ++s.invokes;
    s.maxInside = std::max(s.maxInside, ++s.inside);
    s.requests.emplace_back(request ? request : "");
    if (!s.replies.empty()) {
      reply = std::move(s.replies.front());
      s.replies.pop_front();
    }
    pause = s.pauseMillis;
  }
  // A pause widens the window in which a second call could overlap this one.
  if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  char* copy = nullptr;
  if (reply) {
    copy = static_cast<char*>(std::malloc(reply->size() + 1));
    std::memcpy(copy, reply->data(), reply->size());
    copy[reply->size()] = '\0';
  }
  std::lock_guard lock(s.mutex);
  if (copy) s.outstanding.insert(copy);
  --s.inside;
  return copy;
}

DOUBLE_EXPORT void CGoFree(char* reply) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    ++s.frees;
    if (s.outstanding.erase(reply) == 0) {
      ++s.strayFrees;  // never handed out, or released twice
      return;
    }
  }
  std::free(reply);
}

// --- Control, for the tests.

DOUBLE_EXPORT void DoubleReset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.replies.clear();
  s.requests.clear();
  s.invokes = s.frees = s.strayFrees = s.inside = s.maxInside = s.pauseMillis = 0;
}

// Scripts the next reply: `length` bytes (may be any bytes but NUL), or a null reply when
// `bytes` is null.
DOUBLE_EXPORT void DoubleQueueReply(const char* bytes, std::size_t length) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (bytes) {
    s.replies.emplace_back(std::string(bytes, length));
  } else {
    s.replies.emplace_back(std::nullopt);
  }
}

DOUBLE_EXPORT void DoubleSetPauseMillis(int millis) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.pauseMillis = millis;
}

// counter: 0 calls, 1 releases, 2 stray releases, 3 most calls inside at once, 4 replies not
// yet released.
DOUBLE_EXPORT int DoubleCounter(int counter) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  switch (counter) {
    case 0: return s.invokes;
    case 1: return s.frees;
    case 2: return s.strayFrees;
    case 3: return s.maxInside;
    case 4: return static_cast<int>(s.outstanding.size());
    default: return -1;
  }
}

DOUBLE_EXPORT int DoubleRequestCount() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.requests.size());
}

// Copies request `index` into `buffer` when it fits; returns its length either way (-1 when
// there is no such request).
DOUBLE_EXPORT long long DoubleRequest(int index, char* buffer, std::size_t capacity) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (index < 0 || index >= static_cast<int>(s.requests.size())) return -1;
  const std::string& request = s.requests[static_cast<std::size_t>(index)];
  if (buffer && request.size() <= capacity) std::memcpy(buffer, request.data(), request.size());
  return static_cast<long long>(request.size());
}
