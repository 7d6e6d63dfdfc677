#include "core/ffi/library/native_library.h"

#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "core/errors/errors.h"
#include "core/tools/json_span_reader.h"

namespace tovik {

namespace {

// Strict UTF-8: overlong forms, surrogates, values above U+10FFFF and cut-off sequences fail.
// Checked in place: a conversion reply is megabytes, and decoding it into a text only to look
// for errors took as much again in fresh memory on every call.
bool isStrictUtf8(const char* text, std::size_t length) { return isValidJsonUtf8(std::string_view(text, length)); }

// Releases the reply with CGoFree when it goes out of scope, whatever happened in between.
class ReplyHolder {
 public:
  ReplyHolder(char* reply, void (*release)(char*)) : reply_(reply), release_(release) {}
  ~ReplyHolder() { release_(reply_); }
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;

 private:
  char* reply_;
  void (*release_)(char*);
};

}  // namespace

QString NativeLibrary::fileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("libXray.dll");
#else
  return QStringLiteral("libXray.so");
#endif
}

QString NativeLibrary::defaultLocation(const QString& applicationDir) {
  const QString beside = applicationDir + QLatin1Char('/') + fileName();
  if (!applicationDir.isEmpty() && QFileInfo(beside).isFile()) return beside;
  return fileName();
}

NativeLibrary::NativeLibrary(QString path) : path_(std::move(path)) {}

NativeLibrary::~NativeLibrary() = default;

void NativeLibrary::setPath(QString path) {
  path_ = std::move(path);
  library_.reset();
  invoke_ = nullptr;
  free_ = nullptr;
}

void NativeLibrary::open() {
  if (library_) return;
  const QString location = path_.isEmpty() ? defaultLocation(QCoreApplication::applicationDirPath()) : path_;
  auto library = std::make_unique<QLibrary>(location);
  if (!library->load()) {
    throw NativePlatformError("libraryLoadFailed", library->errorString().toStdString());
  }
  library_ = std::move(library);
}

void* NativeLibrary::entryPoint(const char* name) {
  void* function = reinterpret_cast<void*>(library_->resolve(name));
  if (!function) throw NativePlatformError("symbolLookupFailed", library_->errorString().toStdString());
  return function;
}

std::string NativeLibrary::invoke(const std::string& request) {
  // The request buffer is owned here, so it is released also when a step below fails. It is
  // written whole just below: not cleared first (a subscription's request is megabytes).
  auto buffer = std::make_unique_for_overwrite<char[]>(request.size() + 1);
  std::memcpy(buffer.get(), request.data(), request.size());
  buffer[request.size()] = '\0';

  open();
  if (!invoke_) invoke_ = reinterpret_cast<InvokeFunction>(entryPoint("CGoInvoke"));
  // Bound before the call, so a reply can never be left without a way to release it.
  if (!free_) free_ = reinterpret_cast<FreeFunction>(entryPoint("CGoFree"));

  char* reply = invoke_(buffer.get());
  if (!reply) throw StateError("CGoInvoke returned a null response");
  ReplyHolder holder(reply, free_);
  const std::size_t length = std::strlen(reply);
  if (!isStrictUtf8(reply, length)) throw FormatError("libXray response is not valid UTF-8");
  return std::string(reply, length);
}

}  // namespace tovik
