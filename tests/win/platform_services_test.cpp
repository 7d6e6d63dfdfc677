/*
 * Exercises the startup shortcut on disk and the protection of data for the current Windows user.
 * One store object writes, reads, overwrites and deletes the shortcut. Protected bytes must come
 * back unchanged, while altered input yields no value.
 */
#include <gtest/gtest.h>

#include "platform/win/win32_launch_at_login_store.h"
#include "platform/win/windows_data_protection.h"
#include "win_test_support.h"

namespace tovik::win {
namespace {

TEST(StartupShortcut, WrittenAndReadBack) {
  test::TempFolder temp;
  Win32WindowsLaunchAtLoginStore store((temp.path() / L"Startup" / L"Tovik.lnk").wstring());
  EXPECT_FALSE(store.shortcutExists());
  EXPECT_FALSE(store.readShortcut());
  store.writeShortcut("", "C:\\Program Files\\Tovik\\Tovik.exe", "C:\\Program Files\\Tovik");
  ASSERT_TRUE(store.shortcutExists());
  const auto read = store.readShortcut();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, "C:\\Program Files\\Tovik\\Tovik.exe");
  EXPECT_EQ(read->workingDirectory, "C:\\Program Files\\Tovik");
  EXPECT_EQ(read->arguments, "");
  store.writeShortcut("--hidden", "C:\\Program Files\\Tovik\\Tovik.exe", "C:\\Program Files\\Tovik");
  EXPECT_EQ(store.readShortcut()->arguments, "--hidden");
  store.deleteShortcut();
  EXPECT_FALSE(store.shortcutExists());
}

TEST(StartupShortcut, DamagedFileCannotBeRead) {
  test::TempFolder temp;
  const auto path = temp.path() / L"Tovik.lnk";
  test::writeBytes(path, "not a shortcut");
  Win32WindowsLaunchAtLoginStore store(path.wstring());
  // A missing shortcut reads as no value, but a file that exists and is not a shortcut throws.
  EXPECT_ANY_THROW(store.readShortcut());
}

TEST(DataProtection, RoundTripForTheSameUser) {
  // The explicit length of 18 keeps the zero byte and the two after it; without it the string
  // would end after 15 characters.
  const std::string secret("age secret key \x00\x01\xff", 18);
  const std::string sealed = protectForCurrentUser(secret);
  EXPECT_NE(sealed.find("DPAPI"), 0u);
  EXPECT_EQ(sealed.find(secret), std::string::npos);
  EXPECT_EQ(unprotectForCurrentUser(sealed), secret);
  std::string damaged = sealed;
  // XOR with a nonzero value changes the byte whatever it held.
  damaged[damaged.size() / 2] ^= 0x5A;
  EXPECT_FALSE(unprotectForCurrentUser(damaged));
  EXPECT_FALSE(unprotectForCurrentUser("garbage"));
}

}  // namespace
}  // namespace tovik::win
