#pragma once
// The few POSIX file steps the store and the transfer share: whole reads and writes that
// survive signals, and putting a finished file in place without replacing one.
#include <QByteArray>

#include <cstddef>

namespace talvor {

// Files of the data directory that only the operator may read: the database, the backups.
inline constexpr unsigned privateFileMode = 0600;

// All `size` bytes or false (errno set; a read that meets the end of the file sets EIO,
// a write that makes no progress ENOSPC).
bool readAll(int fd, void *buffer, std::size_t size);
bool writeAll(int fd, const void *data, std::size_t size);

// Links `from` in at `to` and removes `from`. A file already at `to` is kept and counts as
// success: whoever made it first wins. On failure returns false with *error set.
bool linkIntoPlace(const QByteArray &from, const QByteArray &to, int *error);

} // namespace talvor
