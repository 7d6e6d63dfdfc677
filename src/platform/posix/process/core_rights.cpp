/*
 * Answers two questions about rights: whether root holds in all three user ids, and whether a
 * file's capability attribute grants both network capabilities when it is executed. Where the
 * system call fails, the answer is false.
 */
#include "platform/posix/process/core_rights.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tovik {

bool runningAsRoot() {
  uid_t real = 1, effective = 1, saved = 1;
  if (::getresuid(&real, &effective, &saved) != 0) return false;
  return real == 0 && effective == 0 && saved == 0;
}

bool fileHasNetworkCapabilities(const QString& path) {
  // struct vfs_cap_data: magic and flags, then permitted and inheritable words (little endian).
  unsigned char data[64] = {};
  const QByteArray native = QFile::encodeName(path);
  const ssize_t size = ::getxattr(native.constData(), "security.capability", data, sizeof data);
  // A failed read returns -1 and ends here too, so a file without the attribute has no
  // capabilities.
  if (size < 12) return false;
  auto word = [&](int index) {
    const unsigned char* p = data + 4 * index;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  };
  const std::uint32_t magic = word(0);
  const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
  if (revision != VFS_CAP_REVISION_1 && revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3) {
    return false;
  }
  if ((magic & VFS_CAP_FLAGS_EFFECTIVE) == 0) return false;
  const std::uint32_t permitted = word(1);
  // Capabilities 12 and 13 give the mask 0x3000, inside the first permitted word; holding only one
  // of them is not enough.
  const std::uint32_t needed = (1u << CAP_NET_ADMIN) | (1u << CAP_NET_RAW);
  return (permitted & needed) == needed;
}

}  // namespace tovik
