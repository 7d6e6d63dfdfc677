/*
 * Keeps the startup shortcut on disk through the shell's link object. readShortcut and
 * writeShortcut each create a ShellLink for the length of one call: IShellLinkW holds the fields,
 * and IPersistFile on the same object loads or saves them. Reading therefore loads before it asks
 * for fields, and writing sets the fields before it saves. The methods share the path from
 * shortcutPath, and failed COM steps surface as WindowsError.
 */
#include "platform/win/win32_launch_at_login_store.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <vector>

#include "core/errors/errors.h"
#include "platform/win/pure/core_task_definitions.h"
#include "platform/win/win_process.h"

namespace tovik::win {

namespace {

// Counted in characters, as the link's getters expect, not in bytes.
constexpr int kTextCapacity = 32768;

// Success codes other than S_OK pass too, such as the S_FALSE of CoInitializeEx on a thread that
// already has an apartment; that call still has to be balanced by CoUninitialize.
void check(HRESULT hr, const char* step) {
  if (FAILED(hr)) throw WindowsError(std::string(step) + " failed", static_cast<std::uint32_t>(hr));
}

std::wstring fromUtf8(const std::string& text) { return wide(utf8ToUtf16(text)); }
std::string toUtf8(const wchar_t* text) { return utf16ToUtf8(portable(text)); }

// One shell-link object inside its own apartment; everything is released on every path.
class ShellLink {
 public:
  ShellLink() {
    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
    const HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                        reinterpret_cast<void**>(&link_));
    // The destructor does not run when the constructor throws, so each failing step undoes the
    // earlier ones itself before check raises the error.
    if (FAILED(hr)) {
      CoUninitialize();
      check(hr, "CoCreateInstance");
    }
    const HRESULT qi = link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_));
    if (FAILED(qi)) {
      link_->Release();
      CoUninitialize();
      check(qi, "QueryInterface");
    }
  }
  ~ShellLink() {
    // Both interfaces go before CoUninitialize, which may unload the server that implements them.
    file_->Release();
    link_->Release();
    CoUninitialize();
  }
  // A copy would release the same interfaces and leave the apartment twice.
  ShellLink(const ShellLink&) = delete;
  ShellLink& operator=(const ShellLink&) = delete;

  IShellLinkW* link() { return link_; }
  IPersistFile* file() { return file_; }

 private:
  IShellLinkW* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

}  // namespace

const std::wstring& Win32WindowsLaunchAtLoginStore::shortcutPath() {
  // A path given at construction is used as it is; otherwise the folder is looked up once and the
  // result kept.
  if (shortcutPath_.empty()) {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &folder);
    if (FAILED(hr)) {
      // The returned text has to be freed after a failure as well, and CoTaskMemFree accepts null.
      CoTaskMemFree(folder);
      check(hr, "SHGetKnownFolderPath");
    }
    shortcutPath_ = std::wstring(folder) + L"\\Tovik.lnk";
    CoTaskMemFree(folder);
  }
  return shortcutPath_;
}

bool Win32WindowsLaunchAtLoginStore::shortcutExists() {
  return GetFileAttributesW(shortcutPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<WindowsStartupShortcut> Win32WindowsLaunchAtLoginStore::readShortcut() {
  // A missing shortcut is a normal answer, kept apart from one that cannot be loaded, which
  // throws.
  if (!shortcutExists()) return std::nullopt;
  ShellLink shell;
  check(shell.file()->Load(shortcutPath().c_str(), STGM_READ | STGM_SHARE_DENY_WRITE), "IPersistFile::Load");
  std::vector<wchar_t> target(kTextCapacity, L'\0');
  std::vector<wchar_t> folder(kTextCapacity, L'\0');
  std::vector<wchar_t> arguments(kTextCapacity, L'\0');
  // SLGP_RAWPATH gives the stored target with environment variables left unexpanded.
  check(shell.link()->GetPath(target.data(), kTextCapacity, nullptr, SLGP_RAWPATH), "IShellLink::GetPath");
  check(shell.link()->GetWorkingDirectory(folder.data(), kTextCapacity), "IShellLink::GetWorkingDirectory");
  check(shell.link()->GetArguments(arguments.data(), kTextCapacity), "IShellLink::GetArguments");
  return WindowsStartupShortcut{toUtf8(target.data()), toUtf8(folder.data()), toUtf8(arguments.data())};
}

void Win32WindowsLaunchAtLoginStore::writeShortcut(const std::string& arguments, const std::string& target,
                                                   const std::string& workingDirectory) {
  // A folder that could not be created is not reported here; the Save below then fails and throws.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(shortcutPath()).parent_path(), ignored);
  ShellLink shell;
  const std::wstring wideTarget = fromUtf8(target);
  check(shell.link()->SetPath(wideTarget.c_str()), "IShellLink::SetPath");
  check(shell.link()->SetWorkingDirectory(fromUtf8(workingDirectory).c_str()), "IShellLink::SetWorkingDirectory");
  check(shell.link()->SetArguments(fromUtf8(arguments).c_str()), "IShellLink::SetArguments");
  check(shell.link()->SetDescription(L"Tovik"), "IShellLink::SetDescription");
  check(shell.link()->SetIconLocation(wideTarget.c_str(), 0), "IShellLink::SetIconLocation");
  check(shell.link()->SetShowCmd(SW_SHOWNORMAL), "IShellLink::SetShowCmd");
  // Nothing is written to the shortcut file before this, so a failed setter leaves an existing
  // shortcut as it was.
  check(shell.file()->Save(shortcutPath().c_str(), TRUE), "IPersistFile::Save");
}

void Win32WindowsLaunchAtLoginStore::deleteShortcut() {
  if (shortcutExists()) DeleteFileW(shortcutPath().c_str());
}

}  // namespace tovik::win
