#pragma once

// The binding of the core library: the only place in the application that loads it and calls
// its two entry points. Used on the core-library worker's thread only.
//
//   char* CGoInvoke(char* request);  NUL-terminated UTF-8 JSON in, a reply allocated by the
//                                    library out
//   void CGoFree(char* reply);       releases a reply of CGoInvoke

#include <memory>
#include <string>

#include <QString>

class QLibrary;

namespace tovik {

class NativeLibrary {
 public:
  // "libXray.so" ("libXray.dll" on Windows).
  static QString fileName();

  // What the loader is given by default: the copy in the application's own folder when there is
  // one, otherwise the bare file name for the system's ordinary library search.
  static QString defaultLocation(const QString& applicationDir);

  // path: the exact library file to open; empty for the default location.
  explicit NativeLibrary(QString path = {});
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // Forgets the current binding; the next call opens `path` (empty for the default location).
  // A library that was open is not unloaded, since a library may keep threads of its own.
  void setPath(QString path);

  // One call: opens the library at its first use (a failed open fails this call and is tried
  // again at the next), sends the request and returns the reply text. Fails with
  // NativePlatformError when the library or an entry point cannot be found, StateError
  // "CGoInvoke returned a null response", or FormatError when the reply is not strict UTF-8;
  // a reply is always released with CGoFree.
  std::string invoke(const std::string& request);

 private:
  using InvokeFunction = char* (*)(char*);
  using FreeFunction = void (*)(char*);

  void open();
  void* entryPoint(const char* name);

  QString path_;
  std::unique_ptr<QLibrary> library_;
  InvokeFunction invoke_ = nullptr;
  FreeFunction free_ = nullptr;
};

}  // namespace tovik
