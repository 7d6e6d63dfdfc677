#pragma once

// The core's command line: "run", "-set-dns=<bool>", "-dns <addr:53>", "-interface <name>",
// "-config <path>", "-error-file <path>".

#include <optional>
#include <string>
#include <vector>

namespace tovik::corecli {

struct CoreCommandLine {
  bool help = false;
  bool setDns = false;
  std::string dns;
  std::string interfaceName;
  std::string configPath;
  std::string errorFile;
};

// Parses argv without the program name. Fails with std::invalid_argument naming the fault.
CoreCommandLine parseCoreCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace tovik::corecli
