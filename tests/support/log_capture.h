#pragma once

// Collects what Qt logs while it lives, so a test can check that a failure was logged (and that
// no secret went with it). Captures are not nested; the previous handler comes back at the end.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tovik::test {

class LogCapture {
 public:
  LogCapture() {
    current() = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  QStringList lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  // The lines that contain the text.
  QStringList linesWith(const QString& text) const { return lines().filter(text); }

 private:
  static LogCapture*& current() {
    static LogCapture* capture = nullptr;
    return capture;
  }
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (LogCapture* capture = current()) {
      QMutexLocker lock(&capture->mutex_);
      capture->lines_.append(message);
    }
  }

  mutable QMutex mutex_;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace tovik::test
