#pragma once
// Every statement on HAREKET, the punch ledger: one row per attendance record taken from a
// terminal, and on HAREKETIZ, per terminal what has been taken of its current log and the
// file step a transfer has promised. Database's calls on both are in hareket.cpp.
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

// ALINAN records of the current log are in HAREKET, the first at BASID, OZET their digest;
// YAZILAN of them are in the files through a run that writes each record once. ASAMA 1: the
// lines of places ILKSIRA up to SONSIRA are being appended to DOSYA and YEDEK, which were
// DOSYABOY and YEDEKBOY bytes long before (-1: not a regular file); 2: they are on disk.
inline constexpr Sql createMarker{"CREATE TABLE IF NOT EXISTS HAREKETIZ (CIHAZID INTEGER PRIMARY KEY, "
                                  "ALINAN INTEGER NOT NULL DEFAULT 0, OZET BLOB, BASID INTEGER, "
                                  "YAZILAN INTEGER NOT NULL DEFAULT 0, ASAMA INTEGER NOT NULL DEFAULT 0, "
                                  "DOSYA TEXT, DOSYABOY INTEGER, YEDEK TEXT, YEDEKBOY INTEGER, "
                                  "ILKSIRA INTEGER, SONSIRA INTEGER)"};

// Made in this order, for a new file and for one an older program wrote.
inline constexpr Sql schema[] = {create, createTimeIndex, createTerminalIndex, createMarker};

inline constexpr Sql insert{"INSERT INTO HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA, "
                            "SIRA, ALINDI) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
// The pending lines, in their order in the log.
inline constexpr Sql pendingRows{"SELECT CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA FROM HAREKET "
                                 "WHERE CIHAZID = ? AND ID >= ? AND SIRA >= ? AND SIRA < ? ORDER BY ID"};
// A step taken back: the rows it added.
inline constexpr Sql removeFrom{"DELETE FROM HAREKET WHERE CIHAZID = ? AND ID >= ?"};

inline constexpr Sql marker{"SELECT CIHAZID, ALINAN, OZET, BASID, YAZILAN, ASAMA, DOSYA, DOSYABOY, YEDEK, "
                            "YEDEKBOY, ILKSIRA, SONSIRA FROM HAREKETIZ WHERE CIHAZID = ?"};
inline constexpr Sql pendingMarkers{"SELECT CIHAZID, ALINAN, OZET, BASID, YAZILAN, ASAMA, DOSYA, DOSYABOY, YEDEK, "
                                    "YEDEKBOY, ILKSIRA, SONSIRA FROM HAREKETIZ WHERE ASAMA = 1 ORDER BY CIHAZID"};
inline constexpr Sql storeMarker{"INSERT OR REPLACE INTO HAREKETIZ (CIHAZID, ALINAN, OZET, BASID, YAZILAN, ASAMA, "
                                 "DOSYA, DOSYABOY, YEDEK, YEDEKBOY, ILKSIRA, SONSIRA) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};

// The export's walk: every punch with its terminal's name now and the first non-empty AD of
// its card (PERSONEL.KRTNO holds the number's decimal text), by time, terminal and place.
// The names are gathered once, so the walk looks each card up instead of reading PERSONEL
// per punch. %1 takes the filters below, joined; each binds its own values.
inline constexpr Sql exportRows{
    "WITH N AS MATERIALIZED (SELECT KRTNO, AD FROM PERSONEL WHERE rowid IN "
    "(SELECT MIN(rowid) FROM PERSONEL WHERE AD IS NOT NULL AND AD <> '' GROUP BY KRTNO)) "
    "SELECT H.ID, H.CIHAZNO, C.CIHAZAD, H.KRTNO, N.AD, H.YIL, H.AY, H.GUN, H.SAAT, H.DAKIKA, H.DOGRULAMA "
    "FROM HAREKET H LEFT JOIN CIHAZ C ON C.ID = H.CIHAZID LEFT JOIN N ON N.KRTNO = CAST(H.KRTNO AS TEXT) "
    "WHERE 1 = 1%1 ORDER BY H.YIL, H.AY, H.GUN, H.SAAT, H.DAKIKA, H.CIHAZNO, H.CIHAZID, H.SIRA, H.ID"};
// Inclusive day bounds: year, month, day.
inline constexpr Sql exportFrom{" AND (H.YIL, H.AY, H.GUN) >= (?, ?, ?)"};
inline constexpr Sql exportTo{" AND (H.YIL, H.AY, H.GUN) <= (?, ?, ?)"};
// %1 takes one "?" per terminal ID.
inline constexpr Sql exportTerminals{" AND H.CIHAZID IN (%1)"};

// The columns a file must have once it is up to date.
inline constexpr const char *columns[] = {"ID", "CIHAZID", "CIHAZNO", "KRTNO",  "DOGRULAMA", "YIL",
                                          "AY", "GUN",     "SAAT",    "DAKIKA", "SIRA",      "ALINDI"};

} // namespace talvor::store::hareket
