#pragma once

// The failed probes by server row id, one immutable map shared by every copy: the event bus
// state is copied on each change of any of its fields, and by each listener, while this map
// can hold an entry for every stored server.

#include <cstdint>
#include <map>
#include <memory>

#include "service/shared/event_bus/ping_batch_result.h"

namespace tovik {

class PingFailures {
 public:
  using Map = std::map<std::int64_t, PingBatchResult>;

  PingFailures() = default;
  explicit PingFailures(Map failures)
      : map_(failures.empty() ? nullptr : std::make_shared<const Map>(std::move(failures))) {}

  const Map& map() const { return map_ ? *map_ : empty_(); }
  bool empty() const { return map().empty(); }
  std::size_t size() const { return map().size(); }
  std::size_t count(std::int64_t id) const { return map().count(id); }
  const PingBatchResult& at(std::int64_t id) const { return map().at(id); }
  Map::const_iterator find(std::int64_t id) const { return map().find(id); }
  Map::const_iterator begin() const { return map().begin(); }
  Map::const_iterator end() const { return map().end(); }

  friend bool operator==(const PingFailures& a, const PingFailures& b) {
    return a.map_ == b.map_ || a.map() == b.map();
  }
  friend bool operator==(const PingFailures& a, const Map& b) { return a.map() == b; }

 private:
  static const Map& empty_() {
    static const Map none;
    return none;
  }

  std::shared_ptr<const Map> map_;
};

}  // namespace tovik
