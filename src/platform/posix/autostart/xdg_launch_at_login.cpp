/*
 * Stores the launch-at-login entry as a desktop file in the user's autostart folder and reads it
 * back. Writing quotes the target for Exec and then escapes the whole value; reading undoes this
 * in reverse, unescaping each value before Exec is split. Only the target is quoted and unquoted,
 * while the arguments travel as one ready-made string. Operating system failures surface as
 * FileSystemError and unparsable text as FormatError.
 */
#include "platform/posix/autostart/xdg_launch_at_login.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/errors/errors.h"
#include "platform/posix/autostart/posix_launch_at_login_paths.h"

namespace tovik {

namespace {

// Desktop entry values escape backslashes and control characters; inside the quoted
// arguments of Exec, quotes, backquotes, dollars and backslashes are escaped again, and a
// percent sign is doubled so it is not read as a field code.
std::string escapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeValue(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so the text passes through unchanged.
      default: out += '\\'; out += next;
    }
  }
  return out;
}

std::string quoteExecArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// The first token of an Exec value (quoted or bare) and the rest of the line after it.
std::pair<std::string, std::string> splitExec(const std::string& exec) {
  std::size_t i = 0;
  while (i < exec.size() && exec[i] == ' ') ++i;
  std::string target;
  if (i < exec.size() && exec[i] == '"') {
    ++i;
    bool closed = false;
    while (i < exec.size()) {
      const char c = exec[i];
      if (c == '\\' && i + 1 < exec.size()) {
        // The character after a backslash is taken literally, so an escaped quote does not close
        // the argument.
        target += exec[i + 1];
        i += 2;
        continue;
      }
      if (c == '"') {
        closed = true;
        ++i;
        break;
      }
      target += c;
      ++i;
    }
    // The end of the text was reached inside the quotes, so the target cannot be told from the
    // arguments.
    if (!closed) throw FormatError("Unterminated quote in the Exec key");
  } else {
    while (i < exec.size() && exec[i] != ' ') target += exec[i++];
  }
  std::string unpercented;
  for (std::size_t k = 0; k < target.size(); ++k) {
    unpercented += target[k];
    // Skips the second percent of a pair: "a%%b" gives "a%b" and four percents give two, while a
    // lone one is kept.
    if (target[k] == '%' && k + 1 < target.size() && target[k + 1] == '%') ++k;
  }
  while (i < exec.size() && exec[i] == ' ') ++i;
  // The rest keeps its own quoting and doubled percents, matching the writer, which appends the
  // arguments as given.
  return {unpercented, exec.substr(i)};
}

std::string osErrorText(int error) { return std::strerror(error); }

}  // namespace

std::filesystem::path XdgAutostartStore::defaultEntryPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A variable that is set but empty counts as unset.
  if (configHome && *configHome) {
    base = configHome;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "") / ".config";
  }
  return base / "autostart" / "tovik.desktop";
}

std::string xdgAutostartEntryText(const std::string& arguments, const std::string& target,
                                  const std::string& workingDirectory) {
  // A target /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b" once escapeValue has run over the
  // line.
  std::string exec = quoteExecArgument(target);
  if (!arguments.empty()) exec += " " + arguments;
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=Tovik\n"
       << "Exec=" << escapeValue(exec) << "\n"
       << "Path=" << escapeValue(workingDirectory) << "\n"
       << "Terminal=false\n";
  return text.str();
}

WindowsStartupShortcut parseXdgAutostartEntry(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool inEntry = false;
  bool sawEntry = false;
  std::optional<std::string> exec;
  std::string path;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CRLF line ending, which would otherwise end up in
    // the value or spoil the group name match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Keys of other groups are skipped, so an Exec in an action group cannot replace the main
      // one.
      inEntry = line == "[Desktop Entry]";
      sawEntry = sawEntry || inEntry;
      continue;
    }
    if (!inEntry) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) throw FormatError("Malformed line in the autostart entry");
    // The split is at the first equals sign, so the value may contain more of them.
    const std::string key = line.substr(0, equals);
    const std::string value = unescapeValue(line.substr(equals + 1));
    // When a key is repeated, the last one wins.
    if (key == "Exec") exec = value;
    if (key == "Path") path = value;
  }
  if (!sawEntry) throw FormatError("The autostart entry has no [Desktop Entry] group");
  WindowsStartupShortcut shortcut;
  shortcut.workingDirectory = path;
  if (exec) {
    auto [target, arguments] = splitExec(*exec);
    shortcut.target = target;
    shortcut.arguments = arguments;
  }
  return shortcut;
}

bool XdgAutostartStore::shortcutExists() {
  std::error_code error;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // present.
  return std::filesystem::exists(std::filesystem::symlink_status(entryPath_, error));
}

std::optional<WindowsStartupShortcut> XdgAutostartStore::readShortcut() {
  if (!shortcutExists()) return std::nullopt;
  std::ifstream file(entryPath_, std::ios::binary);
  if (!file) throw FileSystemError("Cannot open the autostart entry", entryPath_.string(), osErrorText(errno));
  std::ostringstream content;
  // An empty file only sets the fail bit on content, which is not checked; the parser then raises
  // because the group is missing.
  content << file.rdbuf();
  if (file.bad()) throw FileSystemError("Cannot read the autostart entry", entryPath_.string(), osErrorText(errno));
  return parseXdgAutostartEntry(content.str());
}

void XdgAutostartStore::writeShortcut(const std::string& arguments, const std::string& target,
                                      const std::string& workingDirectory) {
  const std::filesystem::path folder = entryPath_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw FileSystemError("Cannot create the autostart folder", folder.string(), error.message());
  // Written beside the entry and renamed over it, so a reader never sees half an entry, and
  // created anew so a link placed at the temporary name is never followed.
  const std::filesystem::path temporary = folder / (entryPath_.filename().string() + ".tmp");
  // The result is not checked: if the name is still taken, O_EXCL makes the open below fail.
  std::filesystem::remove(temporary, error);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw FileSystemError("Cannot write the autostart entry", temporary.string(), osErrorText(errno));
  const std::string text = xdgAutostartEntryText(arguments, target, workingDirectory);
  std::size_t written = 0;
  while (written < text.size()) {
    // One write may take only part of the text, so the loop goes on from the count reached; a call
    // interrupted by a signal is repeated.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before the clean-up, since close and remove may change errno.
      const int saved = errno;
      ::close(fd);
      std::filesystem::remove(temporary, error);
      throw FileSystemError("Cannot write the autostart entry", temporary.string(), osErrorText(saved));
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that after a crash the entry's name does not stand for contents
  // that never reached the disk.
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!synced) {
    std::filesystem::remove(temporary, error);
    throw FileSystemError("Cannot write the autostart entry", temporary.string(), osErrorText(syncError));
  }
  // The temporary file lies in the same folder, as rename cannot cross file systems; until it
  // succeeds the old entry stays intact.
  if (::rename(temporary.c_str(), entryPath_.c_str()) != 0) {
    const int saved = errno;
    std::filesystem::remove(temporary, error);
    throw FileSystemError("Cannot replace the autostart entry", entryPath_.string(), osErrorText(saved));
  }
}

void XdgAutostartStore::deleteShortcut() {
  std::error_code error;
  // Removing an entry that is not there is no error, so repeated deletes succeed; a link is
  // removed itself, not its target.
  std::filesystem::remove(entryPath_, error);
  if (error) throw FileSystemError("Cannot delete the autostart entry", entryPath_.string(), error.message());
}

std::shared_ptr<LaunchAtLoginAdapter> makeXdgLaunchAtLoginAdapterForThisProcess() {
  std::error_code error;
  // Resolves the kernel's link to the running binary, so the entry names the real file however the
  // process was started.
  std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
  return std::make_shared<ExeLaunchAtLoginAdapter>(
      executable.string(), executable.parent_path().string(),
      std::make_shared<XdgAutostartStore>(XdgAutostartStore::defaultEntryPath()),
      std::make_shared<PosixLaunchAtLoginPaths>());
}

}  // namespace tovik
