#pragma once
// Every statement on ZIL, the weekly bell schedule. The table is read and written by
// column position, so the statements name the columns the table itself has (%1), quoted.
// Database's ZIL calls are in zil.cpp.
#include "sql.h"

#include <QString>
#include <QStringList>

namespace talvor::store::zil {

// The new table's columns: GUN, SURE, a spare, then per slot its time, minutes, kind (%1 the
// slot). The server has no rowid: its rows carry their order in a last column.
inline constexpr Sql dayColumns{"GUN TEXT, SURE TEXT, YEDEK TEXT"};
inline constexpr Sql timeColumn{"SAAT%1 TEXT"};
inline constexpr Sql minutesColumn{"DAKIKA%1 REAL", "DAKIKA%1 DOUBLE PRECISION"};
inline constexpr Sql kindColumn{"TUR%1 INTEGER", "TUR%1 BIGINT"};
inline constexpr Sql orderColumn{"", "TALVOR_ROWID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"};
inline constexpr Sql create{"CREATE TABLE ZIL (%1)"};
inline constexpr Sql fixedRow{"INSERT INTO ZIL (%1) VALUES (%2)"};

inline constexpr Sql all{"SELECT * FROM ZIL ORDER BY rowid", "SELECT * FROM ZIL ORDER BY TALVOR_ROWID"};
inline constexpr Sql findDay{"SELECT rowid FROM ZIL WHERE %1 = ? ORDER BY rowid LIMIT 1",
                             "SELECT TALVOR_ROWID FROM ZIL WHERE %1 = ? ORDER BY TALVOR_ROWID LIMIT 1"};
inline constexpr Sql storeDay{"UPDATE ZIL SET %1 WHERE rowid = ?", "UPDATE ZIL SET %1 WHERE TALVOR_ROWID = ?"};

// The new table, with its 72 slot columns.
QString createStatement(Engine engine);
// One fixed row: GUN, SURE, then each slot's time, minutes and kind as parameters.
QString fixedRowStatement();

} // namespace talvor::store::zil
