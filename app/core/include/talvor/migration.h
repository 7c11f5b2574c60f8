#pragma once
// Moving a data directory's SQLite file to an empty PostgreSQL database: every table
// copied in one server transaction, the row counts checked before the commit, the file
// itself opened read only.
#include "talvor/databaselocation.h"
#include "talvor/result.h"

#include <QList>
#include <QString>

namespace talvor {

struct MigratedTable {
    QString name; // CIHAZ, PERSONEL, ...
    qint64 rows = 0;
};

// Copies the file at `filePath` into the server database `to`, which must hold no tables
// at all: the schema init makes, then CIHAZ, PERSONEL, AYAR, ZIL, HAREKET and HAREKETIZ with
// their IDs and row order. Protected SIFRE values are copied as they are (the same key file
// opens them); one still in the clear is protected with the key at `keyPath` on the way.
// Any failure or a count that differs rolls the whole copy back and names the table.
Result<QList<MigratedTable>> migrateToServer(const QString &filePath, const ServerAddress &to, const QString &keyPath);

} // namespace talvor
