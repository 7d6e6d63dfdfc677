/*
 * Encrypts and decrypts byte strings with Windows DPAPI under the current user's credentials, with
 * prompts forbidden in both directions.
 */
#include "platform/win/windows_data_protection.h"

#include <windows.h>
#include <dpapi.h>

#include "platform/win/win_process.h"

namespace tovik::win {

namespace {
// The blob borrows the string's buffer, so the string must outlive it. The cast only satisfies the
// non-const field; both calls just read their input.
DATA_BLOB blobOf(const std::string& bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}
}  // namespace

std::string protectForCurrentUser(const std::string& clear) {
  DATA_BLOB in = blobOf(clear);
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    failed("CryptProtectData", GetLastError());
  }
  std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return result;
}

std::optional<std::string> unprotectForCurrentUser(const std::string& protectedBytes) {
  DATA_BLOB in = blobOf(protectedBytes);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::nullopt;
  }
  std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The clear bytes are wiped before the system's buffer is freed; the returned copy is the
  // caller's to protect.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return result;
}

}  // namespace tovik::win
