#pragma once

// The message data file of one language, read from the source tree.

#include <fstream>
#include <sstream>
#include <string>

#include "core/tools/json.h"
#include "support/test_paths.h"

namespace tovik::test {

inline Json readCatalogue(const std::string& language) {
  std::ifstream file(sourceDir().toStdString() + "/src/l10n/messages_" + language + ".json");
  std::stringstream text;
  text << file.rdbuf();
  return Json::parse(text.str());
}

}  // namespace tovik::test
