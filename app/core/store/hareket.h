#pragma once
// Every statement on HAREKET, the punch ledger: one row per attendance record taken from a
// terminal. Database's HAREKET calls are in hareket.cpp.
#include "sql.h"

namespace talvor::store::hareket {

// SIRA is the record's 0-based place in the terminal's log as it was read; ALINDI the local
// time it was taken ("YYYY-MM-DDTHH:MM:SS").
inline constexpr Sql create{"CREATE TABLE IF NOT EXISTS HAREKET (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "CIHAZID INTEGER NOT NULL, CIHAZNO INTEGER NOT NULL, KRTNO INTEGER NOT NULL, "
                            "DOGRULAMA INTEGER NOT NULL, YIL INTEGER NOT NULL, AY INTEGER NOT NULL, "
                            "GUN INTEGER NOT NULL, SAAT INTEGER NOT NULL, DAKIKA INTEGER NOT NULL, "
                            "SIRA INTEGER NOT NULL, ALINDI TEXT NOT NULL)"};
inline constexpr Sql createTimeIndex{
    "CREATE INDEX IF NOT EXISTS HAREKET_ZAMAN ON HAREKET (YIL, AY, GUN, SAAT, DAKIKA)"};
inline constexpr Sql createTerminalIndex{"CREATE INDEX IF NOT EXISTS HAREKET_CIHAZ ON HAREKET (CIHAZID)"};

// Made in this order, for a new file and for one an older program wrote.
inline constexpr Sql schema[] = {create, createTimeIndex, createTerminalIndex};

// The columns a file must have once it is up to date.
inline constexpr const char *columns[] = {"ID", "CIHAZID", "CIHAZNO", "KRTNO",  "DOGRULAMA", "YIL",
                                          "AY", "GUN",     "SAAT",    "DAKIKA", "SIRA",      "ALINDI"};

} // namespace talvor::store::hareket
