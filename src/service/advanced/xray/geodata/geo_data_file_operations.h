#pragma once

// The file-system steps that change the routing-data folder and its stages. Every move, copy
// and removal of the store goes through one object of this type, so that tests can make any
// single step fail and check what the store leaves behind.

#include <QString>

namespace tovik {

class GeoDataFileOperations {
 public:
  virtual ~GeoDataFileOperations() = default;

  // Moves a file within one file system. FileSystemError on failure.
  virtual void rename(const QString& from, const QString& to);
  // Streams `from` into `to` (created or truncated), flushes, and closes `to` in every case.
  virtual void copy(const QString& from, const QString& to);
  // Deletes a file; nothing when there is none.
  virtual void remove(const QString& path);
  // Deletes a folder with everything in it; nothing when there is none.
  virtual void removeTree(const QString& path);
  // Creates a folder with its missing ancestors.
  virtual void makePath(const QString& path);
  // Creates one new folder; false when something of that name exists already.
  virtual bool makeDirectory(const QString& path);
};

}  // namespace tovik
