#pragma once

// A stream of server-row lists as the resolver listens to it: lists, then possibly an error
// or an end. Whoever makes the stream drives it through deliver, fail and end; the listener
// connects first and then calls start, so a stream that has its list at hand may deliver it
// from inside start. Destroying the stream ends the subscription.

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/query_watch.h"

namespace tovik {

class ServerRowStream : public QObject {
  Q_OBJECT

 public:
  using Rows = std::vector<CoreConfigData>;

  // onStart runs once, at the first start().
  explicit ServerRowStream(std::function<void(ServerRowStream&)> onStart = {}, QObject* parent = nullptr);

  void start();
  void deliver(const Rows& rows) { emit delivered(rows); }
  void fail(std::exception_ptr error) { emit failed(std::move(error)); }
  void end() { emit ended(); }

  // One list that is already known, then the end.
  static std::unique_ptr<ServerRowStream> ofList(Rows rows);
  // The results of a live query; its errors become stream errors. The stream owns the watch.
  static std::unique_ptr<ServerRowStream> ofWatch(std::unique_ptr<QueryWatch<Rows>> watch);

 signals:
  void delivered(const std::vector<CoreConfigData>& rows);
  void failed(std::exception_ptr error);
  void ended();

 private:
  std::function<void(ServerRowStream&)> onStart_;
  bool started_ = false;
};

// Called once per resolution; it may throw instead of returning a stream.
using ServerRowSource = std::function<std::unique_ptr<ServerRowStream>()>;

}  // namespace tovik
