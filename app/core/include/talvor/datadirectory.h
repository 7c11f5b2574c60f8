#pragma once
#include <QString>

namespace talvor {

inline constexpr const char *databaseFileName = "Database.db";

// The directory that holds Database.db and the monthly backup files: the given one
// (--data-dir) when not empty; else the executable's directory when Database.db is
// there (a portable install); else the per-user data location (~/.local/share/talvor,
// following XDG_DATA_HOME).
QString resolveDataDirectory(const QString &givenDir, const QString &executableDir);

} // namespace talvor
