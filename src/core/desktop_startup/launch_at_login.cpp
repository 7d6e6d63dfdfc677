/*
 * Decides from the stored startup entry whether launch at login is on, and writes or deletes that
 * entry on request. Both changes read the entry first, leave it alone when mayReplace() refuses
 * it, and finish with query(), so a successful change reports what the store then holds rather
 * than what was asked for. Exceptions derived from std::exception are turned into error statuses.
 */
#include "core/desktop_startup/launch_at_login.h"

#include <QDebug>
#include <exception>

namespace tovik {

namespace {

// The outcome of reading the entry for a decision: the entry (or none), or the error status.
struct ReadOutcome {
  std::optional<WindowsStartupShortcut> shortcut;
  std::optional<LaunchAtLoginStatus> failure;
};

// Keeps a failed read apart from an absent entry; otherwise enable() would overwrite an entry it
// never examined. Both fields empty means there is no entry.
ReadOutcome readForDecision(LaunchAtLoginStore& store) {
  try {
    return {store.readShortcut(), std::nullopt};
  } catch (const std::exception& e) {
    qDebug().noquote() << "read startup shortcut failed:" << e.what();
    return {std::nullopt,
            LaunchAtLoginStatus{LaunchAtLoginState::error,
                                std::string("The existing startup shortcut cannot be read: ") + e.what()}};
  }
}

bool isBlank(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
  }
  return true;
}

LaunchAtLoginStatus errorStatus(const std::exception& e) { return {LaunchAtLoginState::error, std::string(e.what())}; }

}  // namespace

ExeLaunchAtLoginAdapter::ExeLaunchAtLoginAdapter(std::string executablePath, std::string executableFolder,
                                                 std::shared_ptr<LaunchAtLoginStore> store,
                                                 std::shared_ptr<LaunchAtLoginPaths> paths)
    : executablePath_(std::move(executablePath)),
      executableFolder_(std::move(executableFolder)),
      store_(std::move(store)),
      paths_(std::move(paths)) {}

bool ExeLaunchAtLoginAdapter::hasCurrentTarget(const WindowsStartupShortcut& shortcut) const {
  return paths_->samePath(shortcut.target, executablePath_);
}

// Arguments must be empty because enable() writes none: an entry with the right target and folder
// but the argument "--x" counts as stale.
bool ExeLaunchAtLoginAdapter::isValid(const WindowsStartupShortcut& shortcut) const {
  return hasCurrentTarget(shortcut) && paths_->samePath(shortcut.workingDirectory, executableFolder_) &&
         shortcut.arguments.empty();
}

// A blank target or our own may be replaced outright. Another target needs both a known file name
// and a missing file, so an older installation that still exists keeps its entry.
bool ExeLaunchAtLoginAdapter::mayReplace(const WindowsStartupShortcut& shortcut) const {
  if (isBlank(shortcut.target) || hasCurrentTarget(shortcut)) return true;
  return paths_->isKnownExecutableName(paths_->fileNameLower(shortcut.target)) && !paths_->fileExists(shortcut.target);
}

LaunchAtLoginStatus ExeLaunchAtLoginAdapter::query() {
  try {
    const ReadOutcome read = readForDecision(*store_);
    if (read.failure) return *read.failure;
    if (!read.shortcut) return {LaunchAtLoginState::disabled, std::nullopt};
    if (!isValid(*read.shortcut)) return {LaunchAtLoginState::disabled, kStaleShortcutMessage};
    if (paths_->fileExists(executablePath_)) return {LaunchAtLoginState::enabled, std::nullopt};
    return {LaunchAtLoginState::disabled, kStaleShortcutMessage};
  } catch (const std::exception& e) {
    return errorStatus(e);
  }
}

LaunchAtLoginStatus ExeLaunchAtLoginAdapter::setEnabled(bool enabled) {
  try {
    return enabled ? enable() : disable();
  } catch (const std::exception& e) {
    return errorStatus(e);
  }
}

LaunchAtLoginStatus ExeLaunchAtLoginAdapter::enable() {
  if (!paths_->fileExists(executablePath_)) {
    return {LaunchAtLoginState::error, "The Tovik executable does not exist."};
  }
  const ReadOutcome read = readForDecision(*store_);
  if (read.failure) return *read.failure;
  if (read.shortcut && !mayReplace(*read.shortcut)) {
    return {LaunchAtLoginState::error, "The Tovik startup shortcut belongs to another executable."};
  }
  // A valid entry is not rewritten, so enabling twice writes once.
  if (!read.shortcut || !isValid(*read.shortcut)) {
    try {
      store_->writeShortcut("", executablePath_, executableFolder_);
    } catch (const std::exception& writeError) {
      // A failed write may have changed the entry, so the one read earlier is put back, or the
      // entry is deleted if there was none. A failing rollback is only logged; the caller gets the
      // write error.
      try {
        if (read.shortcut) {
          store_->writeShortcut(read.shortcut->arguments, read.shortcut->target, read.shortcut->workingDirectory);
        } else {
          store_->deleteShortcut();
        }
      } catch (const std::exception& rollbackError) {
        qDebug().noquote() << "rollback startup shortcut replacement failed:" << rollbackError.what();
      }
      return errorStatus(writeError);
    }
  }
  return query();
}

LaunchAtLoginStatus ExeLaunchAtLoginAdapter::disable() {
  const ReadOutcome read = readForDecision(*store_);
  if (read.failure) return *read.failure;
  // An entry that may not be replaced stays, and query() then reports disabled with the stale
  // message.
  if (read.shortcut && mayReplace(*read.shortcut)) store_->deleteShortcut();
  return query();
}

}  // namespace tovik
