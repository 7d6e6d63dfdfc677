// The response reader on its own: framing, the head's size limit, repeated headers, interim
// replies and cut-off replies, each fed whole and byte by byte (the split must not matter).
#include <gtest/gtest.h>

#include <QByteArray>
#include <zlib.h>

#include "core/errors/errors.h"
#include "core/network/http_response_reader.h"

namespace tovik {
namespace {

// What one reading produced, gathered in plain values so that the same reply cut in different ways
// can be held to the same expectations.
struct Outcome {
  bool failed = false;
  std::string failure;
  // Stays 0 when the reader never completed a final head.
  int status = 0;
  QByteArray body;
  QStringList locations;
};

// Feeds the reply in pieces of the given size (0: whole), then tells of the close.
Outcome read(const QByteArray& reply, qsizetype pieceSize) {
  Outcome outcome;
  // Returning true asks for more. The callback writes to outcome by reference, so outcome is
  // declared before the reader and outlives it.
  HttpResponseReader reader([&outcome](const QByteArray& piece) {
    outcome.body += piece;
    return true;
  });
  try {
    // A step of 0 would loop forever, but it can arise only from an empty reply, for which the
    // loop does not run.
    const qsizetype step = pieceSize == 0 ? reply.size() : pieceSize;
    // Feeding stops once the reader is done. With a length of 5 and helloEXTRA sent byte by byte,
    // the E is not fed; sent whole, the reader itself has to leave EXTRA out.
    for (qsizetype at = 0; at < reply.size() && !reader.done(); at += step)
      reader.feed(QByteArrayView(reply).sliced(at, std::min(step, reply.size() - at)));
    // Inside the try block because the close can be the fault: a body shorter than its stated
    // length is noticed only now. For a reply without a length, the close is the regular end.
    reader.closed();
  } catch (const HttpProtocolError& error) {
    outcome.failed = true;
    outcome.failure = error.what();
  }
  // Looked at after a failure too, since the head may have been complete before the body went
  // wrong; a bad chunk size still reports status 200.
  if (reader.head()) {
    outcome.status = reader.head()->statusCode;
    outcome.locations = reader.head()->headers.values(QStringLiteral("Location"));
  }
  return outcome;
}

QByteArray gzipped(const QByteArray& plain) {
  z_stream stream{};
  // The window bits are 15 for the largest window plus 16, which makes zlib write a gzip header
  // and trailer instead of its own format.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH below has
  // room to finish.
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, plain.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the buffer down to the bytes written; leftover zeros would otherwise follow the gzip
  // data.
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

TEST(HttpResponseReader, FramingHeadLimitAndCutOffReplies) {
  const qsizetype limit = HttpResponseReader::kMaxHeaderBytes;
  const QByteArray status = "HTTP/1.1 200 OK\r\n";
  // A head of exactly the limit, and one byte over it (the padding header fills the rest).
  auto paddedHead = [&](qsizetype total) {
    // The 4 stands for the two closing CR LF pairs, so the head is exactly total bytes, status
    // line included.
    const QByteArray start = status + "x-pad: ";
    return start + QByteArray(total - start.size() - 4, 'p') + "\r\n\r\n";
  };
  const QByteArray compressed = gzipped(QByteArray(100000, 'z'));
  struct Case {
    const char* name;
    QByteArray reply;
    int status;
    QByteArray body;
    const char* failure;  // start of the failure text; empty when read
  };
  // The status is the expected one even for failing replies: 200 if the fault lies after the head,
  // 0 if the head itself fails. An interim reply is 25 bytes, so limit / 10 of them come to about
  // 2.5 times the limit, and they must count together to be refused.
  const Case cases[] = {
      {"length", status + "Content-Length: 5\r\n\r\nhelloEXTRA", 200, "hello", ""},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", 200, "hi", ""},
      {"chunked with extension and trailer",
       status + "Transfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nx-t: 1\r\n\r\n", 200,
       "hello world", ""},
      {"up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it", ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", ""},
      {"interim reply skipped", "HTTP/1.1 100 Continue\r\n\r\n" + status + "Content-Length: 2\r\n\r\nok", 200, "ok",
       ""},
      {"same length twice", status + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok", 200, "ok", ""},
      {"gzip over chunks",
       status + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
           QByteArray::number(compressed.size(), 16) + "\r\n" + compressed + "\r\n0\r\n\r\n",
       200, QByteArray(100000, 'z'), ""},
      {"head at the limit", paddedHead(limit), 200, "", ""},
      {"head over the limit", paddedHead(limit + 1), 0, "", "Response headers exceed"},
      {"endless header line", status + "x-pad: " + QByteArray(limit + 10, 'p'), 0, "", "Response headers exceed"},
      {"endless interim replies", QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(limit / 10), 0, "",
       "Response headers exceed"},
      {"lengths that differ", status + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 0, "", "Malformed"},
      {"negative length", status + "Content-Length: -1\r\n\r\n", 0, "", "Malformed"},
      {"folded header", status + "x-a: 1\r\n b\r\n\r\n", 0, "", "Malformed"},
      {"no status", "hello\r\n\r\n", 0, "", "Malformed"},
      {"bad chunk size", status + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 200, "", "Malformed"},
      {"closed inside the body", status + "Content-Length: 10\r\n\r\nhalf", 200, "half", "Malformed"},
      {"closed inside the head", status + "Content-Length: 10\r\n", 0, "", "Malformed"},
      {"closed before the last chunk", status + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n", 200, "ok",
       "Malformed"},
      {"damaged gzip", status + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 200, "", "The compressed"},
      {"gzip cut short", status + "Content-Encoding: gzip\r\n\r\n" + compressed.left(20), 200, "", "The compressed"},
  };
  for (const Case& c : cases) {
    // 0 feeds the reply whole, 1 splits every CR LF and chunk size, and 7 lets a piece hold the
    // end of one part and the start of the next.
    for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
      const Outcome outcome = read(c.reply, piece);
      const std::string where = std::string(c.name) + ", pieces of " + std::to_string(piece);
      EXPECT_EQ(outcome.status, c.status) << where;
      // rfind from position 0 tests for a prefix. An empty prefix fits any text, so the next check
      // is what catches an unexpected failure.
      EXPECT_EQ(outcome.failure.rfind(c.failure, 0), 0u) << where << ": " << outcome.failure;
      EXPECT_EQ(outcome.failed, std::string(c.failure) != "") << where;
      // Compared only on success; how much was handed over before a failure is left open.
      if (!outcome.failed) EXPECT_EQ(outcome.body, c.body) << where;
    }
  }
}

TEST(HttpResponseReader, RepeatedHeadersStaySeparate) {
  const Outcome outcome =
      read("HTTP/1.1 302 Found\r\nLocation: /a\r\nlocation: /b, /c\r\nContent-Length: 0\r\n\r\n", 0);
  // Names match without regard to case, and the comma in the second value does not split it, so
  // two header lines give two values.
  EXPECT_EQ(outcome.locations, (QStringList{"/a", "/b, /c"}));
}

TEST(HttpResponseReader, AReceiverThatStopsEndsTheReading) {
  qsizetype received = 0;
  HttpResponseReader reader([&received](const QByteArray& piece) {
    received += piece.size();
    // Refuses further data from the first piece on.
    return false;
  });
  // A body that inflates far beyond what the receiver takes is decoded no further.
  const QByteArray bomb = gzipped(QByteArray(64 * 1024 * 1024, 'z'));
  // The whole compressed body arrives in one call, so the reader has to stop inflating in the
  // middle of its input.
  reader.feed("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + bomb);
  EXPECT_TRUE(reader.done());
  // Of 64 MiB of plain text, at most 64 KiB may have been handed over.
  EXPECT_LE(received, 64 * 1024);
}

}  // namespace
}  // namespace tovik
