/*
 * Turns the bytes of a connection, cut at arbitrary points, into a head and decoded body pieces
 * through a state machine that keeps its place between calls. feed() loops over the bytes:
 * takeLine() gathers lines for the head, chunk sizes and trailers, while body bytes go through
 * deliver() to the decoder or straight to the sink. startBody() publishes the head and picks the
 * framing; endBody() or a refusing sink leads to the done state, after which feed() ignores
 * further bytes. closed() must be called when the connection ends, as a body without a length or
 * chunks ends only there.
 */
#include "core/network/http_response_reader.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/errors/errors.h"

namespace tovik {

namespace {

constexpr qsizetype kMaxChunkLineBytes = 4096;

[[noreturn]] void malformed(const char* what) {
  throw HttpProtocolError(std::string("Malformed HTTP response: ") + what);
}

QByteArray stripLineEnd(QByteArray line) {
  if (line.endsWith('\n')) line.chop(1);
  // A bare line feed ends a line too; at most one carriage return is dropped.
  if (line.endsWith('\r')) line.chop(1);
  return line;
}

// A non-negative decimal number that fits in 63 bits, or nothing.
std::optional<qint64> decimal(QByteArrayView text) {
  if (text.isEmpty()) return std::nullopt;
  qint64 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before multiplying so that the sum cannot overflow: 9223372036854775807 passes, as
    // 922337203685477580 is not above (max - 7) / 10, while a last digit of 8 lowers that bound to
    // 922337203685477579 and the number is refused.
    if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool isToken(QByteArrayView name) {
  if (name.isEmpty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
  }
  return true;
}

}  // namespace

HttpResponseReader::HttpResponseReader(BodySink sink) : sink_(std::move(sink)) {}

HttpResponseReader::~HttpResponseReader() = default;

// Returns true once a whole line is ready. Otherwise all the bytes have moved into line_ and the
// next feed() carries on from there, so a line may be split anywhere, even between its carriage
// return and line feed.
bool HttpResponseReader::takeLine(QByteArrayView& bytes, QByteArray& line, qsizetype limit, const char* what) {
  const qsizetype end = bytes.indexOf('\n');
  const qsizetype take = end < 0 ? bytes.size() : end + 1;
  // The limit holds for a line still being read too, so an endless line is refused as it grows.
  if (line_.size() + take > limit) throw HttpProtocolError(std::string(what) + " exceed the size limit");
  line_.append(bytes.first(take));
  bytes = bytes.sliced(take);
  if (end < 0) return false;
  lastLineBytes_ = line_.size();
  line = stripLineEnd(std::exchange(line_, {}));
  return true;
}

void HttpResponseReader::feed(QByteArrayView bytes) {
  while (!bytes.isEmpty() && state_ != State::done) {
    switch (state_) {
      case State::statusLine:
      case State::headers:
      case State::trailers: {
        QByteArray line;
        // The allowance is what earlier lines left: after 60000 bytes of head, 5536 of 65536
        // remain. A partial line is not yet in headBytes_, but takeLine() counts it through line_.
        if (!takeLine(bytes, line, kMaxHeaderBytes - headBytes_, "Response headers")) break;
        headBytes_ += lastLineBytes_;
        if (state_ == State::statusLine) {
          readStatusLine(line);
        } else if (line.isEmpty()) {
          if (state_ == State::trailers) {
            endBody();
          } else if (statusCode_ >= 100 && statusCode_ < 200) {
            // An interim response: the real one follows, with a head of its own. Its bytes still
            // count toward the limit, so that endless interim replies end there too.
            state_ = State::statusLine;
            headers_ = {};
          } else {
            startBody();
          }
        } else if (state_ == State::headers) {
          readHeaderLine(line);
        }
        break;
      }
      case State::chunkSize: {
        QByteArray line;
        if (!takeLine(bytes, line, kMaxChunkLineBytes, "Chunk size lines")) break;
        // Extensions are ignored: "1a;name=x" is cut to "1a", a chunk of 26 bytes.
        const qsizetype extension = line.indexOf(';');
        const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        const qint64 value = size.toLongLong(&ok, 16);
        if (!ok || value < 0 || size.isEmpty() || size.startsWith('+') || size.startsWith('-'))
          malformed("bad chunk size");
        if (value == 0) {
          state_ = State::trailers;
          // The trailer gets a full allowance of its own. Its lines are counted but not parsed, so
          // they cannot alter a head already handed out.
          headBytes_ = 0;
        } else {
          remaining_ = value;
          state_ = State::chunkData;
        }
        break;
      }
      case State::chunkData:
      case State::body: {
        // With 10 bytes still due and 16 at hand, 10 go to the body and 6 wait for the next turn
        // of the loop. Without remaining_ the body runs to the close and takes them all.
        const qsizetype take = remaining_ ? qsizetype(std::min<qint64>(*remaining_, bytes.size())) : bytes.size();
        const QByteArrayView piece = bytes.first(take);
        bytes = bytes.sliced(take);
        if (remaining_) *remaining_ -= take;
        deliver(piece);
        // A refusal by the sink has already set done. Going on could put chunkDataEnd over it and
        // resume reading, or finish a decoder whose input was cut short.
        if (state_ == State::done) break;
        if (remaining_ && *remaining_ == 0) {
          if (state_ == State::chunkData) {
            state_ = State::chunkDataEnd;
          } else {
            endBody();
          }
        }
        break;
      }
      case State::chunkDataEnd: {
        QByteArray line;
        // Room for just a carriage return and a line feed, so data running past the announced
        // chunk size fails here or at the check below.
        if (!takeLine(bytes, line, 2, "Chunk ends")) break;
        if (!line.isEmpty()) malformed("chunk data longer than its size");
        state_ = State::chunkSize;
        break;
      }
      case State::done: break;
    }
  }
}

void HttpResponseReader::readStatusLine(const QByteArray& line) {
  // "HTTP/1.x NNN reason"; the reason may be empty or missing.
  if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') malformed("bad status line");
  // In "HTTP/1.1 200 OK" the code fills offsets 9 to 11, and offset 12, if present, must be a
  // space.
  const QByteArrayView code = QByteArrayView(line).sliced(9, 3);
  const std::optional<qint64> value = decimal(code);
  if (!value || *value < 100 || (line.size() > 12 && line[12] != ' ')) malformed("bad status line");
  statusCode_ = static_cast<int>(*value);
  state_ = State::headers;
}

void HttpResponseReader::readHeaderLine(const QByteArray& line) {
  // A folded continuation line is obsolete and ambiguous: refused rather than guessed at.
  if (line.startsWith(' ') || line.startsWith('\t')) malformed("folded header line");
  const qsizetype colon = line.indexOf(':');
  // An empty name is refused, and so is a space before the colon, which is no token character.
  if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) malformed("bad header line");
  headers_.add(QString::fromLatin1(line.left(colon)), QString::fromUtf8(line.mid(colon + 1).trimmed()));
}

void HttpResponseReader::startBody() {
  Head head;
  head.statusCode = statusCode_;
  head.headers = headers_;
  const QStringList lengths = headers_.values(QStringLiteral("content-length"));
  for (const QString& length : lengths) {
    // One length, or the same one repeated; anything else leaves the body's end in doubt.
    const std::optional<qint64> value = decimal(length.toLatin1());
    if (!value || (head.contentLength && *head.contentLength != *value)) malformed("bad content length");
    head.contentLength = value;
  }
  const QStringList codings = headers_.values(QStringLiteral("transfer-encoding"));
  chunked_ =
      !codings.isEmpty() &&
      codings.last().split(QLatin1Char(',')).last().trimmed().compare(QLatin1String("chunked"), Qt::CaseInsensitive) ==
          0;
  if (!codings.isEmpty() && !chunked_) malformed("unsupported transfer coding");
  if (chunked_) head.contentLength.reset();  // the chunks say where the body ends
  const std::optional<QString> contentCoding = headers_.value(QStringLiteral("content-encoding"));
  decoder_ = ContentDecoder::forCoding(contentCoding.value_or(QString()).toLatin1());
  // Set before any body byte can reach the sink: when head and body arrive in one feed(),
  // HttpExchange::takeBody() reads the head from here through takeHead().
  head_ = head;
  headBytes_ = 0;
  // These statuses have no body whatever their headers announce; waiting for one would stall the
  // exchange.
  if (statusCode_ == 204 || statusCode_ == 304) {
    state_ = State::done;
  } else if (chunked_) {
    state_ = State::chunkSize;
  } else if (head.contentLength) {
    remaining_ = head.contentLength;
    state_ = State::body;
    if (*remaining_ == 0) endBody();
  } else {
    state_ = State::body;  // up to the close of the connection
  }
}

void HttpResponseReader::deliver(QByteArrayView encoded) {
  if (encoded.isEmpty()) return;
  if (decoder_) {
    if (!decoder_->decode(encoded, sink_)) state_ = State::done;
    return;
  }
  if (!sink_(encoded.toByteArray())) state_ = State::done;
}

void HttpResponseReader::endBody() {
  if (decoder_) decoder_->finish();
  state_ = State::done;
}

void HttpResponseReader::closed() {
  if (state_ == State::done) return;
  // Only a body with no announced end may finish with the connection. A reply of 100 bytes closed
  // after 60 still has remaining_ at 40 and fails as cut short.
  if (state_ == State::body && !remaining_) {
    endBody();
    return;
  }
  malformed("the connection closed before the response ended");
}

}  // namespace tovik
