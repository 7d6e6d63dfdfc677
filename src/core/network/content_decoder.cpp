#include "core/network/content_decoder.h"

#include <zlib.h>

#include "core/errors/errors.h"

namespace tovik {

namespace {

constexpr int kPieceBytes = 64 * 1024;

}  // namespace

struct ContentDecoder::State {
  z_stream stream{};
  bool deflate = false;  // "deflate": a zlib stream, or a raw one as some servers send
  bool started = false;  // the kind of stream has been chosen
  bool ended = false;    // the last stream ended and nothing followed yet
  QByteArray piece = QByteArray(kPieceBytes, Qt::Uninitialized);

  ~State() {
    if (started) inflateEnd(&stream);
  }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forCoding(const QByteArray& contentEncoding) {
  const QByteArray coding = contentEncoding.trimmed().toLower();
  if (coding == "gzip" || coding == "x-gzip") return std::unique_ptr<ContentDecoder>(new ContentDecoder(false));
  if (coding == "deflate") return std::unique_ptr<ContentDecoder>(new ContentDecoder(true));
  return nullptr;
}

ContentDecoder::ContentDecoder(bool deflate) : state_(std::make_unique<State>()) { state_->deflate = deflate; }

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::decode(QByteArrayView encoded, const Sink& sink) {
  State& s = *state_;
  if (encoded.isEmpty()) return true;
  if (!s.started) {
    int windowBits = 15 + 16;  // gzip
    if (s.deflate) {
      // A zlib header is two bytes whose big-endian value is a multiple of 31 with method 8.
      const auto first = static_cast<unsigned char>(encoded[0]);
      const bool zlibHeader = encoded.size() >= 2 && (first & 0x0F) == 8 &&
                              ((first << 8) | static_cast<unsigned char>(encoded[1])) % 31 == 0;
      windowBits = zlibHeader ? 15 : -15;
    }
    if (inflateInit2(&s.stream, windowBits) != Z_OK) throw HttpProtocolError("Cannot start decoding the response body");
    s.started = true;
  }
  s.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
  s.stream.avail_in = static_cast<uInt>(encoded.size());
  while (s.stream.avail_in > 0) {
    if (s.ended) {
      // Several gzip members follow one another; anything after a deflate stream is refused.
      if (s.deflate) throw HttpProtocolError("Data after the end of the compressed response body");
      inflateReset(&s.stream);
      s.ended = false;
    }
    s.stream.next_out = reinterpret_cast<Bytef*>(s.piece.data());
    s.stream.avail_out = kPieceBytes;
    const int status = inflate(&s.stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throw HttpProtocolError("The compressed response body is damaged");
    }
    const qsizetype produced = kPieceBytes - static_cast<qsizetype>(s.stream.avail_out);
    if (produced > 0 && !sink(s.piece.first(produced))) return false;
    if (status == Z_STREAM_END) s.ended = true;
    if (status == Z_BUF_ERROR && produced == 0) break;  // needs more input
  }
  return true;
}

void ContentDecoder::finish() const {
  if (state_->started && !state_->ended) throw HttpProtocolError("The compressed response body ended early");
}

}  // namespace tovik
