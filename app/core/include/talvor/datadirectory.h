#pragma once
#include "talvor/result.h"

#include <QString>

namespace talvor {

inline constexpr const char *databaseFileName = "Database.db";

// The directory that holds Database.db and the monthly backup files: the given one
// (--data-dir) when not empty; else the executable's directory when Database.db is
// there (a portable install); else the per-user data location (~/.local/share/talvor,
// following XDG_DATA_HOME).
QString resolveDataDirectory(const QString &givenDir, const QString &executableDir);
// The per-user data location: $XDG_DATA_HOME/talvor, else ~/.local/share/talvor.
QString defaultDataDirectory();

// Makes sure the data directory exists. Missing directories on the way are created
// mode 0700 (the data is nobody else's); an existing directory keeps its mode, except
// the per-user location, which is ours and is narrowed to 0700. Fails when the directory
// cannot be made or is not one.
[[nodiscard]] Result<> makeDataDirectory(const QString &dir);

} // namespace talvor
