/*
 * Turns the core's arguments into a CoreCommandLine, or throws with a text that main prints before
 * the usage. Help in first place returns at once; otherwise the first word must be "run" and the
 * rest is read left to right, so a repeated option keeps its last value. Option values are stored
 * as given, and the only one required is the configuration path.
 */
#include "core_command_line.h"

#include <stdexcept>

namespace tovik::corecli {

CoreCommandLine parseCoreCommandLine(const std::vector<std::string>& arguments) {
  CoreCommandLine line;
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
    line.help = true;
    return line;
  }
  if (arguments.empty() || arguments[0] != "run") throw std::invalid_argument("the first argument must be \"run\"");
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Advances i past the value, so the loop does not read it as an option. The next argument is
    // taken whatever it looks like: "-dns -config" stores "-config" as the DNS address.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(arg + " needs a value");
      return arguments[++i];
    };
    if (arg == "-set-dns=true" || arg == "-set-dns") {
      line.setDns = true;
    } else if (arg == "-set-dns=false") {
      line.setDns = false;
    } else if (arg == "-dns") {
      line.dns = value();
    } else if (arg == "-interface") {
      line.interfaceName = value();
    } else if (arg == "-config") {
      line.configPath = value();
    } else if (arg == "-error-file") {
      line.errorFile = value();
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else {
      throw std::invalid_argument("unknown argument: " + arg);
    }
  }
  // Help later on the line lifts this requirement, but an unknown argument or a missing value
  // still throws.
  if (!line.help && line.configPath.empty()) throw std::invalid_argument("-config is required");
  return line;
}

std::string usageText() {
  return "Usage: TovikCore run -set-dns=<true|false> -dns <address:53> -interface <name>\n"
         "                     -config <xray.json> -error-file <path>\n"
         "\n"
         "Stand-in core for development and tests. It reads the configuration, writes the logs\n"
         "that its \"log\" section names and serves /debug/vars on the \"metrics\" listener until it\n"
         "is ended. It carries no traffic, creates no TUN device and changes no DNS setting; its\n"
         "traffic counters and latency entries reflect nothing real.\n"
         "On a start failure it writes the reason to the -error-file and exits with status 1.\n";
}

}  // namespace tovik::corecli
