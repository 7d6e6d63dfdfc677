#include "core/network/http_exchange.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>

#include "core/errors/errors.h"
#include "core/tools/url_redaction.h"

namespace tovik {

namespace {

bool isHeaderToken(const QByteArray& name) {
  if (name.isEmpty()) return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || QByteArrayView("()<>@,;:\\\"/[]?={}").contains(c)) return false;
  }
  return true;
}

// A value that could end its line early would let it add headers of its own.
bool isHeaderValue(const QByteArray& value) {
  return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

QByteArray requestText(const HttpGetRequest& request) {
  const QUrl& url = request.url;
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  if (url.port() != -1) host += ':' + QByteArray::number(url.port());

  QByteArray text = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  bool encodingGiven = false;
  for (const auto& [name, value] : request.headers) {
    if (!isHeaderToken(name) || !isHeaderValue(value)) {
      throw HttpClientError(HttpClientErrorKind::connectionError, std::nullopt, "Invalid request header");
    }
    encodingGiven = encodingGiven || name.compare("accept-encoding", Qt::CaseInsensitive) == 0;
    text += name + ": " + value + "\r\n";
  }
  if (!encodingGiven) text += "Accept-Encoding: gzip, deflate\r\n";
  return text + "Connection: close\r\n\r\n";
}

}  // namespace

HttpExchange::HttpExchange(HttpGetRequest request, const QNetworkProxy& proxy)
    : request_(std::move(request)),
      proxy_(proxy),
      reader_([this](const QByteArray& piece) { return takeBody(piece); }) {
  connectTimer_.setSingleShot(true);
  idleTimer_.setSingleShot(true);
  connect(&connectTimer_, &QTimer::timeout, this,
          [this] { fail(std::make_exception_ptr(HttpClientError(HttpClientErrorKind::connectionTimeout))); });
  connect(&idleTimer_, &QTimer::timeout, this,
          [this] { fail(std::make_exception_ptr(HttpClientError(HttpClientErrorKind::receiveTimeout))); });
  headTimer_.setSingleShot(true);
  connect(&headTimer_, &QTimer::timeout, this,
          [this] { fail(std::make_exception_ptr(HttpClientError(HttpClientErrorKind::receiveTimeout))); });
  deadlineTimer_.setSingleShot(true);
  connect(&deadlineTimer_, &QTimer::timeout, this,
          [this] { fail(std::make_exception_ptr(HttpClientError(HttpClientErrorKind::receiveTimeout))); });
}

HttpExchange::~HttpExchange() = default;

void HttpExchange::start() {
  const QUrl& url = request_.url;
  const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  if (!tls && url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
    fail(std::make_exception_ptr(
        HttpClientError(HttpClientErrorKind::connectionError, std::nullopt, "Unsupported address scheme")));
    return;
  }
  idleTimer_.setInterval(request_.receiveTimeout);
  connectTimer_.start(request_.connectTimeout);
  if (request_.deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*request_.deadline - std::chrono::steady_clock::now());
    deadlineTimer_.start(std::max(left, std::chrono::milliseconds(0)));
  }

  const quint16 port = static_cast<quint16>(url.port(tls ? 443 : 80));
  if (tls) {
    auto* socket = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!request_.extraCaCertificates.isEmpty()) configuration.addCaCertificates(request_.extraCaCertificates);
    socket->setSslConfiguration(configuration);
    connect(socket, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
    // Not ignored: the handshake then fails, and the failure is told as a certificate failure.
    connect(socket, &QSslSocket::sslErrors, this, [this] { certificateFailed_ = true; });
    socket_ = socket;
  } else {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
  }
  socket_->setProxy(proxy_);
  connect(socket_, &QIODevice::readyRead, this, &HttpExchange::readAvailable);
  connect(socket_, &QIODevice::bytesWritten, this, [this] {
    // The connect phase ends once the request is out.
    if (socket_->bytesToWrite() == 0) heardFrom();
  });
  connect(socket_, &QAbstractSocket::errorOccurred, this, &HttpExchange::connectionClosed);
  connect(socket_, &QAbstractSocket::disconnected, this,
          [this] { connectionClosed(QAbstractSocket::RemoteHostClosedError); });
  if (auto* socket = qobject_cast<QSslSocket*>(socket_)) {
    socket->connectToHostEncrypted(url.host(), port);
  } else {
    socket_->connectToHost(url.host(), port);
  }
}

void HttpExchange::cancel() {
  // Aborting closes the connection right here; finished() still comes from the event loop.
  fail(std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel)));
}

void HttpExchange::sendRequest() {
  if (finished_) return;
  try {
    socket_->write(requestText(request_));
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  // One deadline for the whole head, not restarted by the bytes that arrive.
  if (request_.headerTimeout) headTimer_.start(*request_.headerTimeout);
}

void HttpExchange::heardFrom() {
  connectTimer_.stop();
  idleTimer_.start();
}

void HttpExchange::readAvailable() {
  if (finished_) return;
  const QByteArray bytes = socket_->readAll();
  if (bytes.isEmpty()) return;
  // Every byte counts as a sign of life, those of the head included.
  heardFrom();
  try {
    reader_.feed(bytes);
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  if (finished_) return;  // the body was refused or its receiver failed
  if (reader_.headRead() && !headTaken_ && !takeHead()) return;
  if (reader_.done()) succeed();
}

void HttpExchange::connectionClosed(QAbstractSocket::SocketError error) {
  if (finished_) return;
  readAvailable();  // what arrived just before the close
  if (finished_) return;
  if (error == QAbstractSocket::RemoteHostClosedError) {
    try {
      reader_.closed();
    } catch (...) {
      fail(std::current_exception());
      return;
    }
    if (reader_.headRead() && !headTaken_ && !takeHead()) return;
    succeed();
    return;
  }
  const std::string details = redactUrlsInText(socket_->errorString()).toStdString();
  const HttpClientErrorKind kind = certificateFailed_ || error == QAbstractSocket::SslHandshakeFailedError
                                       ? HttpClientErrorKind::badCertificate
                                       : HttpClientErrorKind::connectionError;
  fail(std::make_exception_ptr(HttpClientError(kind, std::nullopt, details)));
}

bool HttpExchange::takeHead() {
  headTaken_ = true;
  headTimer_.stop();
  const HttpResponseReader::Head& head = *reader_.head();
  result_.statusCode = head.statusCode;
  result_.headers = head.headers;
  if (request_.bodySink) {
    // Streaming: only the body of a 200 reply is wanted, and it goes to the sink.
    streaming_ = head.statusCode == 200;
    if (!streaming_) {
      succeed();
      return false;
    }
  }
  if (head.contentLength && *head.contentLength > request_.maxBodyBytes) {
    result_.bodyTooLarge = true;
    succeed();
    return false;
  }
  // A body of known length, taken as it comes (not coded), is gathered in room of its size: grown
  // piece by piece, megabytes were copied and fresh pages touched again at each step.
  if (!streaming_ && head.contentLength && !head.headers.value(QStringLiteral("content-encoding"))) {
    result_.body.reserve(static_cast<qsizetype>(*head.contentLength));
  }
  return true;
}

bool HttpExchange::takeBody(const QByteArray& piece) {
  if (finished_) return false;
  if (!headTaken_ && !takeHead()) return false;
  if (streaming_) {
    try {
      request_.bodySink(piece);
    } catch (...) {
      fail(std::current_exception());
      return false;
    }
    return true;
  }
  // Decoded bytes count: a compressed body is held to the same limit as any other.
  if (result_.body.size() + piece.size() > request_.maxBodyBytes) {
    result_.body.clear();
    result_.bodyTooLarge = true;
    succeed();
    return false;
  }
  result_.body += piece;
  return true;
}

void HttpExchange::fail(std::exception_ptr failure) {
  if (finished_) return;
  failure_ = std::move(failure);
  finish(true);
}

void HttpExchange::succeed() {
  if (finished_) return;
  finish(false);
}

void HttpExchange::finish(bool abortNow) {
  finished_ = true;
  connectTimer_.stop();
  idleTimer_.stop();
  headTimer_.stop();
  deadlineTimer_.stop();
  // The connection closes at once on a failure (a cancel must not leave it open); otherwise it
  // closes from the event loop, outside the socket's own signal.
  if (abortNow && socket_) socket_->abort();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (socket_) socket_->abort();
        emit finished();
      },
      Qt::QueuedConnection);
}

HttpGetResult HttpExchange::takeResult() {
  if (failure_) std::rethrow_exception(failure_);
  return std::move(result_);
}

}  // namespace tovik
