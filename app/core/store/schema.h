#pragma once
// The database file itself: a new one with its tables and fixed rows, the checks an
// opened one must pass, and the upgrades an older one gets.
#include "talvor/result.h"

#include <QString>
#include <QStringList>

namespace talvor::store {

class Connection;

// Where the bell window's columns are: the table's own names by position, GUN at 0 or 2.
struct ZilLayout {
    QStringList columns;
    int gunPosition = 0;
};

// Makes the file at `path` with the four tables and their fixed rows. It is built under a
// temporary name and linked into place, so an interrupted start never leaves a half-made
// file behind, and one made meanwhile is kept. Leaves the connection closed.
Result<> createFile(Connection &connection, const QString &path);

// The version of the tables this program makes on a server, kept in its SURUM table.
inline constexpr int serverSchemaVersion = 1;

// The tables of the connection's database, in lower case.
Result<QStringList> tableNames(Connection &connection);

// Makes the tables and fixed rows in an empty server database, all in one transaction; a
// database that has them already is left as it is, one with other tables is refused.
Result<> createServerSchema(Connection &connection);

// The first reads of an opened file: a file that is not a database or has damaged pages,
// a missing table or column, a ZIL table out of its column order are refused. On a server:
// no tables (not made yet) and a version newer than this program are refused too.
Result<ZilLayout> checkSchema(Connection &connection);

// Brings a file written by an older program up to date, each step in one transaction: the
// punch ledger's table is added, terminal passwords it stored in the clear are protected.
Result<> upgrade(Connection &connection);

} // namespace talvor::store
