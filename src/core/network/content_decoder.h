#pragma once

// Undoes the content coding of a response body ("gzip", "x-gzip", "deflate") as it arrives, in
// pieces of bounded size, so that the receiver can count decoded bytes and stop a body that
// inflates beyond its limit before it is held in memory.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace tovik {

class ContentDecoder {
 public:
  // Receives each decoded piece; returns false to stop decoding.
  using Sink = std::function<bool(const QByteArray& piece)>;

  // Nothing for "identity", an empty coding or a coding this client does not know (the body is
  // then passed on as it is).
  static std::unique_ptr<ContentDecoder> forCoding(const QByteArray& contentEncoding);

  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes the bytes; false when the sink asked to stop. Throws HttpProtocolError on data that
  // is not in the coding.
  bool decode(QByteArrayView encoded, const Sink& sink);
  // The body has ended: throws HttpProtocolError when the coded stream was cut short.
  void finish() const;

 private:
  explicit ContentDecoder(bool deflate);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovik
