#pragma once

// Reads one HTTP/1.1 response from the bytes of a connection as they arrive: the status line and
// the headers, held to a size limit, then the body by its framing (a length, chunks, or up to the
// close of the connection), decoded from its content coding. Interim (1xx) responses are skipped.
// Repeated headers stay separate entries, so a reply that names two locations can be told apart.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>
#include <optional>

#include "core/network/content_decoder.h"
#include "core/network/http_header_map.h"

namespace tovik {

class HttpResponseReader {
 public:
  // Status line and headers together (interim replies included), and again for the trailer of a
  // chunked body.
  static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

  struct Head {
    int statusCode = 0;
    HttpHeaderMap headers;
    std::optional<qint64> contentLength;
  };

  // Receives each decoded piece of the body; returns false to stop reading.
  using BodySink = std::function<bool(const QByteArray& piece)>;

  explicit HttpResponseReader(BodySink sink);
  ~HttpResponseReader();

  // Reads what the bytes hold. Throws HttpProtocolError on a malformed response or a head over
  // the limit. After the head is complete, the caller may stop at once (see headRead()).
  void feed(QByteArrayView bytes);
  // The connection closed: a body read up to the close ends here; any other unfinished response
  // fails with HttpProtocolError.
  void closed();

  bool headRead() const { return head_.has_value(); }
  const std::optional<Head>& head() const { return head_; }
  // The whole response has been read, or the sink asked to stop.
  bool done() const { return state_ == State::done; }

 private:
  enum class State { statusLine, headers, body, chunkSize, chunkData, chunkDataEnd, trailers, done };

  bool takeLine(QByteArrayView& bytes, QByteArray& line, qsizetype limit, const char* what);
  void readStatusLine(const QByteArray& line);
  void readHeaderLine(const QByteArray& line);
  void startBody();
  void deliver(QByteArrayView encoded);
  void endBody();

  BodySink sink_;
  State state_ = State::statusLine;
  QByteArray line_;              // the part of a line read so far
  qsizetype lastLineBytes_ = 0;  // size of the last whole line, line end included
  qsizetype headBytes_ = 0;      // bytes of the head (or trailer) read so far
  int statusCode_ = 0;
  HttpHeaderMap headers_;
  std::optional<Head> head_;
  bool chunked_ = false;
  std::optional<qint64> remaining_;  // body or chunk bytes still to come
  std::unique_ptr<ContentDecoder> decoder_;
};

}  // namespace tovik
