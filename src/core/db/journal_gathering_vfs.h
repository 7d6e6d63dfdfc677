#pragma once

// A file system layer for SQLite over another one (the platform's default) that changes one
// thing: the rollback journal's writes are gathered in memory and reach the file as one write.
// SQLite writes each page it journals as three small writes (page number, page, checksum), so a
// transaction of thousands of pages costs tens of thousands of system calls. The gathered bytes
// are written before the journal is synced, read, truncated, sized or closed, so the journal is
// on disk in full before a sync returns, and recovery after a crash is SQLite's own. Every other
// file (the database, temporary files) is the inner layer's file, untouched.

struct sqlite3_vfs;

namespace tovik::JournalGatheringVfs {

// The layer over the default one, registered on first use (not as the default); its name is
// what sqlite3_open_v2 takes.
const char* name();

// Registers a layer named `name` over `inner` (both must live as long as the process) unless a
// layer of that name is registered already; the name. Tests put it over a layer of their own.
const char* registerOver(const char* name, sqlite3_vfs* inner);

}  // namespace tovik::JournalGatheringVfs
