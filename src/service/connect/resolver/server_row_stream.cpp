#include "service/connect/resolver/server_row_stream.h"

namespace tovik {

ServerRowStream::ServerRowStream(std::function<void(ServerRowStream&)> onStart, QObject* parent)
    : QObject(parent), onStart_(std::move(onStart)) {}

void ServerRowStream::start() {
  if (started_) return;
  started_ = true;
  if (onStart_) onStart_(*this);
}

std::unique_ptr<ServerRowStream> ServerRowStream::ofList(Rows rows) {
  return std::make_unique<ServerRowStream>([rows = std::move(rows)](ServerRowStream& stream) {
    stream.deliver(rows);
    stream.end();
  });
}

std::unique_ptr<ServerRowStream> ServerRowStream::ofWatch(std::unique_ptr<QueryWatch<Rows>> watch) {
  auto stream = std::make_unique<ServerRowStream>();
  QueryWatch<Rows>* query = watch.release();
  query->setParent(stream.get());
  // The watch runs its first query on the database worker, so no result is missed by
  // connecting here; a result that is already in is delivered at start.
  ServerRowStream* self = stream.get();
  QObject::connect(query, &QueryWatchBase::updated, self, [self, query] {
    if (query->current()) self->deliver(*query->current());
  });
  QObject::connect(query, &QueryWatchBase::failed, self, [self](std::exception_ptr error) { self->fail(error); });
  self->onStart_ = [query](ServerRowStream& s) {
    if (query->current()) s.deliver(*query->current());
  };
  return stream;
}

}  // namespace tovik
