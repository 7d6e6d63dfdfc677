#include "core/db/journal_gathering_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tovik::JournalGatheringVfs {
namespace {

sqlite3_vfs* innerOf(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// A journal as SQLite sees it: this header, then the inner layer's file. `pending` holds bytes
// written at [start, start + size) that are not in the file yet; `lost` is the error of a write
// of them that failed. The memory is SQLite's, handed over uninitialised: plain members only,
// set in open.
struct GatheredJournal {
  sqlite3_file base;
  sqlite3_file* inner;
  char* pending;
  sqlite3_int64 start;
  std::size_t size;
  int lost;
};

// The most bytes gathered, and so written in one call: the largest page SQLite writes (the
// platform's layer takes no more than a little under twice that in one write). A journal of
// thousands of pages is still written in a few hundred calls instead of tens of thousands.
constexpr std::size_t kRoom = 64 * 1024;

GatheredJournal* journalOf(sqlite3_file* file) { return reinterpret_cast<GatheredJournal*>(file); }

// Writes the gathered bytes. Once a write of them failed, SQLite was told of success for bytes
// that are not in the file: from then on every write, read, sync and size of the journal fails
// with that error, so that SQLite never reads the hole (a statement's rollback reads the journal
// back) and gives the transaction up. What is on disk is then what a crash before the lost bytes
// reached the disk leaves, which SQLite's recovery is made for: it never relies on journal bytes
// it has not synced.
int flush(GatheredJournal& journal) {
  if (journal.lost != SQLITE_OK) return journal.lost;
  if (journal.size == 0) return SQLITE_OK;
  const int size = static_cast<int>(journal.size);
  journal.size = 0;
  journal.lost = journal.inner->pMethods->xWrite(journal.inner, journal.pending, size, journal.start);
  return journal.lost;
}

// The buffer, made at the first gathered write; false when the memory cannot be had.
bool makeRoom(GatheredJournal& journal) {
  if (!journal.pending) journal.pending = static_cast<char*>(std::malloc(kRoom));
  return journal.pending != nullptr;
}

int journalWrite(sqlite3_file* file, const void* bytes, int amount, sqlite3_int64 offset) {
  GatheredJournal& journal = *journalOf(file);
  const auto length = static_cast<std::size_t>(amount);
  // Within or right after the gathered bytes (SQLite appends page after page): joined to them.
  if (journal.size > 0 && offset >= journal.start &&
      offset <= journal.start + static_cast<sqlite3_int64>(journal.size)) {
    const auto at = static_cast<std::size_t>(offset - journal.start);
    if (at + length <= kRoom) {
      std::memcpy(journal.pending + at, bytes, length);
      journal.size = std::max(journal.size, at + length);
      return SQLITE_OK;
    }
  }
  // Elsewhere (a header written back), or no room left: what was gathered goes first, so the
  // file sees the writes in SQLite's order.
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  if (length > kRoom || !makeRoom(journal)) {
    return journal.inner->pMethods->xWrite(journal.inner, bytes, amount, offset);
  }
  std::memcpy(journal.pending, bytes, length);
  journal.start = offset;
  journal.size = length;
  return SQLITE_OK;
}

int journalClose(sqlite3_file* file) {
  GatheredJournal& journal = *journalOf(file);
  const int flushed = flush(journal);
  std::free(journal.pending);
  journal.pending = nullptr;
  const int closed = journal.inner->pMethods->xClose(journal.inner);
  return flushed != SQLITE_OK ? flushed : closed;
}

int journalRead(sqlite3_file* file, void* bytes, int amount, sqlite3_int64 offset) {
  GatheredJournal& journal = *journalOf(file);
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  return journal.inner->pMethods->xRead(journal.inner, bytes, amount, offset);
}

int journalTruncate(sqlite3_file* file, sqlite3_int64 size) {
  GatheredJournal& journal = *journalOf(file);
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  return journal.inner->pMethods->xTruncate(journal.inner, size);
}

int journalSync(sqlite3_file* file, int flags) {
  GatheredJournal& journal = *journalOf(file);
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  return journal.inner->pMethods->xSync(journal.inner, flags);
}

int journalFileSize(sqlite3_file* file, sqlite3_int64* size) {
  GatheredJournal& journal = *journalOf(file);
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  return journal.inner->pMethods->xFileSize(journal.inner, size);
}

int journalLock(sqlite3_file* file, int level) {
  sqlite3_file* inner = journalOf(file)->inner;
  return inner->pMethods->xLock(inner, level);
}

int journalUnlock(sqlite3_file* file, int level) {
  sqlite3_file* inner = journalOf(file)->inner;
  return inner->pMethods->xUnlock(inner, level);
}

int journalCheckReservedLock(sqlite3_file* file, int* reserved) {
  sqlite3_file* inner = journalOf(file)->inner;
  return inner->pMethods->xCheckReservedLock(inner, reserved);
}

// A control may look at the file itself: it sees every byte written.
int journalFileControl(sqlite3_file* file, int operation, void* argument) {
  GatheredJournal& journal = *journalOf(file);
  if (const int code = flush(journal); code != SQLITE_OK) return code;
  return journal.inner->pMethods->xFileControl(journal.inner, operation, argument);
}

int journalSectorSize(sqlite3_file* file) {
  sqlite3_file* inner = journalOf(file)->inner;
  return inner->pMethods->xSectorSize(inner);
}

int journalDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* inner = journalOf(file)->inner;
  return inner->pMethods->xDeviceCharacteristics(inner);
}

// Version 1: a rollback journal is neither shared memory nor mapped.
const sqlite3_io_methods kJournalMethods = {
    1,
    journalClose,
    journalRead,
    journalWrite,
    journalTruncate,
    journalSync,
    journalFileSize,
    journalLock,
    journalUnlock,
    journalCheckReservedLock,
    journalFileControl,
    journalSectorSize,
    journalDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs* vfs, sqlite3_filename path, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* inner = innerOf(vfs);
  // Any other file is the inner layer's own, made in the same memory: SQLite calls its methods
  // directly, and this layer costs it nothing.
  if ((flags & SQLITE_OPEN_MAIN_JOURNAL) == 0) return inner->xOpen(inner, path, file, flags, outFlags);
  GatheredJournal& journal = *journalOf(file);
  journal.base.pMethods = nullptr;
  journal.inner = reinterpret_cast<sqlite3_file*>(&journal + 1);
  journal.pending = nullptr;
  journal.start = 0;
  journal.size = 0;
  journal.lost = SQLITE_OK;
  const int code = inner->xOpen(inner, path, journal.inner, flags, outFlags);
  if (code != SQLITE_OK) {
    // A failed open that left methods behind still wants its close.
    if (journal.inner->pMethods) journal.inner->pMethods->xClose(journal.inner);
    return code;
  }
  journal.base.pMethods = &kJournalMethods;
  return SQLITE_OK;
}

int deleteFile(sqlite3_vfs* vfs, const char* path, int syncFolder) {
  return innerOf(vfs)->xDelete(innerOf(vfs), path, syncFolder);
}
int accessFile(sqlite3_vfs* vfs, const char* path, int flags, int* result) {
  return innerOf(vfs)->xAccess(innerOf(vfs), path, flags, result);
}
int fullPathname(sqlite3_vfs* vfs, const char* path, int size, char* out) {
  return innerOf(vfs)->xFullPathname(innerOf(vfs), path, size, out);
}
void* dlOpen(sqlite3_vfs* vfs, const char* path) { return innerOf(vfs)->xDlOpen(innerOf(vfs), path); }
void dlError(sqlite3_vfs* vfs, int size, char* message) { innerOf(vfs)->xDlError(innerOf(vfs), size, message); }
void (*dlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  return innerOf(vfs)->xDlSym(innerOf(vfs), library, symbol);
}
void dlClose(sqlite3_vfs* vfs, void* library) { innerOf(vfs)->xDlClose(innerOf(vfs), library); }
int randomness(sqlite3_vfs* vfs, int size, char* out) { return innerOf(vfs)->xRandomness(innerOf(vfs), size, out); }
int sleepFor(sqlite3_vfs* vfs, int microseconds) { return innerOf(vfs)->xSleep(innerOf(vfs), microseconds); }
int currentTime(sqlite3_vfs* vfs, double* now) { return innerOf(vfs)->xCurrentTime(innerOf(vfs), now); }
int lastError(sqlite3_vfs* vfs, int size, char* message) {
  return innerOf(vfs)->xGetLastError(innerOf(vfs), size, message);
}
int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  return innerOf(vfs)->xCurrentTimeInt64(innerOf(vfs), now);
}
int setSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return innerOf(vfs)->xSetSystemCall(innerOf(vfs), name, call);
}
sqlite3_syscall_ptr getSystemCall(sqlite3_vfs* vfs, const char* name) {
  return innerOf(vfs)->xGetSystemCall(innerOf(vfs), name);
}
const char* nextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return innerOf(vfs)->xNextSystemCall(innerOf(vfs), name);
}

}  // namespace

const char* registerOver(const char* name, sqlite3_vfs* inner) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (sqlite3_vfs_find(name)) return name;
  // Lives as long as the process: SQLite keeps the pointer while it is registered.
  auto* vfs = new sqlite3_vfs{};
  vfs->iVersion = std::min(inner->iVersion, 3);
  // Room for a journal's header before its inner file; any other file uses the start.
  vfs->szOsFile = static_cast<int>(sizeof(GatheredJournal)) + inner->szOsFile;
  vfs->mxPathname = inner->mxPathname;
  vfs->zName = name;
  vfs->pAppData = inner;
  vfs->xOpen = openFile;
  vfs->xDelete = deleteFile;
  vfs->xAccess = accessFile;
  vfs->xFullPathname = fullPathname;
  vfs->xDlOpen = dlOpen;
  vfs->xDlError = dlError;
  vfs->xDlSym = dlSym;
  vfs->xDlClose = dlClose;
  vfs->xRandomness = randomness;
  vfs->xSleep = sleepFor;
  vfs->xCurrentTime = currentTime;
  vfs->xGetLastError = lastError;
  if (vfs->iVersion >= 2) vfs->xCurrentTimeInt64 = currentTimeInt64;
  if (vfs->iVersion >= 3) {
    vfs->xSetSystemCall = setSystemCall;
    vfs->xGetSystemCall = getSystemCall;
    vfs->xNextSystemCall = nextSystemCall;
  }
  sqlite3_vfs_register(vfs, 0);
  return name;
}

const char* name() {
  static const char* const registered = registerOver("tovik-gathered-journal", sqlite3_vfs_find(nullptr));
  return registered;
}

}  // namespace tovik::JournalGatheringVfs
