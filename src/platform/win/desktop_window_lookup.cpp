/*
 * Walks the top-level windows with EnumWindows, whose callback fills a Search record on the
 * caller's stack. The call is synchronous, so the record outlives the callbacks.
 */
#include "platform/win/desktop_window_lookup.h"

#include <cwchar>

namespace tovik::win {

namespace {
struct Search {
  DWORD processId;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK visit(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  // TRUE continues the enumeration, so windows that do not match are passed over; FALSE below ends
  // it.
  if (!GetWindowThreadProcessId(window, &owner) || owner != search->processId) return TRUE;
  wchar_t name[256] = {};
  if (GetClassNameW(window, name, 256) == 0) return TRUE;
  if (std::wcscmp(name, search->className) != 0) return TRUE;
  search->found = window;
  return FALSE;
}
}  // namespace

HWND resolveDesktopWindow(const wchar_t* className) {
  Search search{GetCurrentProcessId(), className, nullptr};
  EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace tovik::win
