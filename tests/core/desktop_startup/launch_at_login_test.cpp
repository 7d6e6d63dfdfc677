/*
 * Runs the launch-at-login adapter through one table of situations under both Windows and Linux
 * path rules, then checks the XDG store against real files. For the table, each case builds a
 * fresh fixture, puts an entry straight into an in-memory store, calls the adapter and compares
 * both the returned status and the entry left behind. Windows file checks are answered from a set
 * of names, while Linux ones use files in a temporary folder. The adapter and the test share the
 * store, so the test can change the entry or make operations fail between calls.
 */
#include "core/desktop_startup/launch_at_login.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/errors/errors.h"
#include "platform/posix/autostart/posix_launch_at_login_paths.h"
#include "platform/posix/autostart/xdg_launch_at_login.h"
#include "platform/win/pure/windows_launch_at_login_paths.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using State = LaunchAtLoginState;

// A store in memory whose reads or writes can be made to fail.
class FakeStore : public LaunchAtLoginStore {
 public:
  std::optional<WindowsStartupShortcut> entry;
  // Makes reading throw while the entry still counts as existing, as with a damaged file on disk.
  bool unreadable = false;
  int failWrites = 0;  // how many next writes fail
  // Counts attempts, including those that fail, since it is raised before the failure check.
  int writes = 0;

  bool shortcutExists() override { return entry.has_value() || unreadable; }
  std::optional<WindowsStartupShortcut> readShortcut() override {
    if (unreadable) throw FormatError("damaged shortcut");
    return entry;
  }
  // The arguments come first here but last in WindowsStartupShortcut, and all three are strings,
  // so a mix-up would compile.
  void writeShortcut(const std::string& arguments, const std::string& target, const std::string& folder) override {
    ++writes;
    if (failWrites > 0) {
      --failWrites;
      // A failing write also destroys the previous entry, so the adapter cannot pass the
      // failed-write case just by reporting the error.
      entry = WindowsStartupShortcut{"half-written", "", ""};
      throw FileSystemError("disk full");
    }
    entry = WindowsStartupShortcut{target, folder, arguments};
  }
  void deleteShortcut() override { entry.reset(); }
};

// One platform's names for the same situations.
struct Platform {
  const char* name;
  std::string exe;
  std::string folder;
  std::string exeOtherSpelling;  // the same file written differently
  std::string oldExe;            // a known name of an older installation, elsewhere
  std::string unrelated;
  // Builds path rules that look files up in the given set; null selects the real POSIX rules, and
  // the fixture then creates real files.
  std::function<std::shared_ptr<LaunchAtLoginPaths>(std::set<std::string>*)> paths;
};

std::vector<Platform> platforms() {
  return {
      {"windows", "C:\\Program Files\\Tovik\\Tovik.exe", "C:\\Program Files\\Tovik", "c:/program files/tovik/TOVIK.EXE",
       "D:\\Old\\Velmora.exe", "C:\\Tools\\other.exe",
       [](std::set<std::string>* files) {
         // Looking names up in a set lets the Windows rules be tested without those files
         // existing. The set matches the exact spelling only.
         return std::make_shared<WindowsLaunchAtLoginPaths>(
             [files](const std::string& p) { return files->count(p) > 0; });
       }},
      {"linux", "/opt/tovik/Tovik", "/opt/tovik", "/opt/tovik/./bin/../Tovik", "/old/velmora", "/usr/bin/other",
       nullptr},
  };
}

// Linux rules check real files, so the Linux case builds its paths inside a temporary folder.
struct Fixture {
  // A copy, because the Linux branch rewrites its paths; cases must therefore use f.platform and
  // not the loop's platform for their paths.
  Platform platform;
  // The Windows rules hold a pointer to this set, so a fixture must stay where it was built. Later
  // inserts and erases are seen by the adapter at once.
  std::set<std::string> files;
  std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
  std::unique_ptr<test::TempDir> dir;
  std::unique_ptr<ExeLaunchAtLoginAdapter> adapter;

  explicit Fixture(Platform p) : platform(std::move(p)) {
    std::shared_ptr<LaunchAtLoginPaths> paths;
    if (platform.paths) {
      // The old executable is left out, so it counts as missing until createOldExe is called; the
      // Linux branch leaves it uncreated too.
      files = {platform.exe, platform.unrelated};
      paths = platform.paths(&files);
    } else {
      dir = std::make_unique<test::TempDir>();
      // Joined as plain text: a root of /tmp/a gives /tmp/a/opt/tovik/Tovik, whereas the path
      // type's / operator would drop the root before an absolute path.
      const std::string root = dir->stdPath();
      for (auto* path :
           {&platform.exe, &platform.folder, &platform.exeOtherSpelling, &platform.oldExe, &platform.unrelated}) {
        *path = root + *path;
      }
      std::filesystem::create_directories(platform.folder);
      std::filesystem::create_directories(std::filesystem::path(platform.unrelated).parent_path());
      std::ofstream(platform.exe) << "x";
      std::ofstream(platform.unrelated) << "x";
      paths = std::make_shared<PosixLaunchAtLoginPaths>();
    }
    // Comes last because the adapter is given the executable and folder, which the Linux branch
    // has only just moved under the temporary root.
    adapter = std::make_unique<ExeLaunchAtLoginAdapter>(platform.exe, platform.folder, store, paths);
  }
  void createOldExe() {
    if (platform.paths) {
      files.insert(platform.oldExe);
    } else {
      std::filesystem::create_directories(std::filesystem::path(platform.oldExe).parent_path());
      std::ofstream(platform.oldExe) << "x";
    }
  }
  void removeExe() {
    if (platform.paths)
      files.erase(platform.exe);
    else
      std::filesystem::remove(platform.exe);
  }
};

const LaunchAtLoginStatus kDisabled{State::disabled, std::nullopt};
// Stale shares the disabled state and differs only by its message, so comparing the state alone
// would not tell the two apart.
const LaunchAtLoginStatus kStale{State::disabled, kStaleShortcutMessage};
const LaunchAtLoginStatus kEnabled{State::enabled, std::nullopt};
const LaunchAtLoginStatus kForeign{State::error, "The Tovik startup shortcut belongs to another executable."};

TEST(LaunchAtLogin, DecisionTableOnBothAdapters) {
  for (const auto& platform : platforms()) {
    SCOPED_TRACE(platform.name);
    {  // missing: disabled; enabling writes the entry and reports enabled
      // A new fixture for each case keeps entries, files and failure settings from leaking into
      // the next one.
      Fixture f(platform);
      EXPECT_EQ(f.adapter->query(), kDisabled);
      EXPECT_EQ(f.adapter->setEnabled(true), kEnabled);
      EXPECT_EQ(*f.store->entry, (WindowsStartupShortcut{f.platform.exe, f.platform.folder, ""}));
      EXPECT_EQ(f.adapter->setEnabled(false), kDisabled);
      EXPECT_FALSE(f.store->entry);
    }
    {  // the same executable written differently counts as the current target
      Fixture f(platform);
      // On Linux this spelling passes through a bin folder that is never created, so the file
      // could not be opened by it as written; the match depends on normalising the path.
      f.store->entry = WindowsStartupShortcut{f.platform.exeOtherSpelling, f.platform.folder, ""};
      EXPECT_EQ(f.adapter->query(), kEnabled);
    }
    {  // arguments make it stale; enabling rewrites it without them
      Fixture f(platform);
      // A single space is enough to count as arguments, while a target made only of spaces counts
      // as empty further down.
      f.store->entry = WindowsStartupShortcut{f.platform.exe, f.platform.folder, " "};
      EXPECT_EQ(f.adapter->query(), kStale);
      EXPECT_EQ(f.adapter->setEnabled(true), kEnabled);
      EXPECT_EQ(f.store->entry->arguments, "");
    }
    {  // a missing older executable is replaced and deleted; an existing one belongs to someone else
      Fixture f(platform);
      f.store->entry = WindowsStartupShortcut{f.platform.oldExe, "/", ""};
      EXPECT_EQ(f.adapter->setEnabled(true), kEnabled);
      // Put back because the enable above replaced it with the current executable.
      f.store->entry = WindowsStartupShortcut{f.platform.oldExe, "/", ""};
      EXPECT_EQ(f.adapter->setEnabled(false), kDisabled);
      EXPECT_FALSE(f.store->entry);
      // The same entry now names a file that exists, which alone turns it from replaceable into
      // foreign.
      f.createOldExe();
      f.store->entry = WindowsStartupShortcut{f.platform.oldExe, "/", ""};
      EXPECT_EQ(f.adapter->setEnabled(true), kForeign);
      // Disabling reports stale instead of an error, and the check below shows that the entry was
      // kept.
      EXPECT_EQ(f.adapter->setEnabled(false), kStale);
      EXPECT_EQ(f.store->entry->target, f.platform.oldExe);
    }
    {  // another program's entry is never touched
      Fixture f(platform);
      f.store->entry = WindowsStartupShortcut{f.platform.unrelated, "/", ""};
      EXPECT_EQ(f.adapter->setEnabled(true), kForeign);
      EXPECT_EQ(f.adapter->setEnabled(false), kStale);
      EXPECT_EQ(f.store->entry->target, f.platform.unrelated);
    }
    {  // an empty target is replaced on enable and deleted on disable
      Fixture f(platform);
      f.store->entry = WindowsStartupShortcut{"  ", "", ""};
      EXPECT_EQ(f.adapter->setEnabled(false), kDisabled);
      f.store->entry = WindowsStartupShortcut{"", "", ""};
      EXPECT_EQ(f.adapter->setEnabled(true), kEnabled);
    }
    {  // a valid entry whose executable was removed is stale; enabling then fails
      Fixture f(platform);
      f.store->entry = WindowsStartupShortcut{f.platform.exe, f.platform.folder, ""};
      f.removeExe();
      EXPECT_EQ(f.adapter->query(), kStale);
      EXPECT_EQ(f.adapter->setEnabled(true),
                (LaunchAtLoginStatus{State::error, "The Tovik executable does not exist."}));
    }
    {  // unreadable: every operation reports it and changes nothing
      Fixture f(platform);
      f.store->unreadable = true;
      const LaunchAtLoginStatus unreadable{State::error,
                                           "The existing startup shortcut cannot be read: damaged shortcut"};
      EXPECT_EQ(f.adapter->query(), unreadable);
      EXPECT_EQ(f.adapter->setEnabled(true), unreadable);
      EXPECT_EQ(f.adapter->setEnabled(false), unreadable);
      EXPECT_EQ(f.store->writes, 0);
    }
    {  // a failed write restores the old entry, or removes the half-written one
      Fixture f(platform);
      // The arguments make this entry stale, so enabling has to write and thereby meets the
      // planned failure.
      const WindowsStartupShortcut old{f.platform.exe, f.platform.folder, "--old"};
      f.store->entry = old;
      // Only the first write fails. Restoring the old entry is itself a write, so with 2 it would
      // fail as well.
      f.store->failWrites = 1;
      EXPECT_EQ(f.adapter->setEnabled(true), (LaunchAtLoginStatus{State::error, "disk full"}));
      EXPECT_EQ(f.store->entry, old);
      // With no earlier entry there is nothing to write back, so the half-written one has to be
      // deleted.
      f.store->entry.reset();
      f.store->failWrites = 1;
      EXPECT_EQ(f.adapter->setEnabled(true).state, State::error);
      EXPECT_FALSE(f.store->entry);
    }
    Fixture f(platform);
    EXPECT_FALSE(f.adapter->openSettings());
  }
}

TEST(XdgAutostartStore, RoundTripAndValidEntry) {
  test::TempDir dir;
  // The autostart folder does not exist yet, so the first write has to create it.
  XdgAutostartStore store(std::filesystem::path(dir.stdPath()) / "autostart" / "tovik.desktop");
  EXPECT_FALSE(store.shortcutExists());
  // A missing entry reads as empty and does not throw; only a damaged one throws.
  EXPECT_FALSE(store.readShortcut());
  // Holds a space, a percent sign, double quotes, a dollar sign, a backslash and backticks, which
  // all need quoting or escaping in the Exec line of a desktop entry.
  const WindowsStartupShortcut tricky{"/opt/My Apps/100% \"Tovik\"/$HOME\\`x`", "/opt/My Apps", ""};
  store.writeShortcut(tricky.arguments, tricky.target, tricky.workingDirectory);
  EXPECT_EQ(store.readShortcut(), tricky);
  store.writeShortcut("--minimized", "/opt/tovik/Tovik", "/opt/tovik");
  EXPECT_EQ(store.readShortcut(), (WindowsStartupShortcut{"/opt/tovik/Tovik", "/opt/tovik", "--minimized"}));
  // No temporary file may remain beside the entry once a write has finished.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.entryPath().string() + ".tmp")));

  // Written again so that the validator sees the hardest path and not the plain one stored last.
  store.writeShortcut("", tricky.target, tricky.workingDirectory);
  QProcess validate;
  validate.start("desktop-file-validate", {QString::fromStdString(store.entryPath().string())});
  // Also false when the tool could not be started, so this test needs desktop-file-validate to be
  // installed.
  ASSERT_TRUE(validate.waitForFinished(30000));
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

  store.deleteShortcut();
  EXPECT_FALSE(store.shortcutExists());
}

TEST(XdgAutostartStore, DamagedEntryCannotBeRead) {
  test::TempDir dir;
  const auto path = std::filesystem::path(dir.stdPath()) / "tovik.desktop";
  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // store reads it.
  std::ofstream(path) << "not a desktop entry\n";
  XdgAutostartStore store(path);
  EXPECT_TRUE(store.shortcutExists());
  EXPECT_THROW(store.readShortcut(), FormatError);
  // Opening the file again empties it first. This time the header is valid and the fault is an
  // Exec value whose quote is never closed.
  std::ofstream(path) << "[Desktop Entry]\nExec=\"/opt/unterminated\n";
  EXPECT_THROW(store.readShortcut(), FormatError);
}

}  // namespace
}  // namespace tovik
