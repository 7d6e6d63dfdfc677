#pragma once

// Addresses of the project's documentation site.

#include <QUrl>

namespace tovik {

struct DocURLHelper {
  // The privacy page in the language of the live bus: Simplified Chinese and Russian have
  // their own pages, every other choice reads the default one.
  static QUrl privacyUri();
};

}  // namespace tovik
