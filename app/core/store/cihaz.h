#pragma once
// Every statement on CIHAZ, the terminals. Database's CIHAZ calls are in cihaz.cpp.
#include "sql.h"

namespace talvor::store::cihaz {

// AUTOINCREMENT: IDs are never reused, so table order is insertion order.
inline constexpr Sql create{"CREATE TABLE CIHAZ (ID INTEGER PRIMARY KEY AUTOINCREMENT, CIHAZNO INTEGER, "
                            "CIHAZAD TEXT, BAGTUR TEXT, COMNO TEXT, BAUDRATE TEXT, IP TEXT, PORT INTEGER, "
                            "SIFRE TEXT, VERIYOLU TEXT, GOSTER TEXT, DURUM VARCHAR(255))"};
inline constexpr Sql listed{"SELECT * FROM CIHAZ WHERE GOSTER = '1' ORDER BY ID"};
inline constexpr Sql all{"SELECT * FROM CIHAZ ORDER BY ID"};
inline constexpr Sql byName{"SELECT * FROM CIHAZ WHERE CIHAZAD = ? ORDER BY ID LIMIT 1"};
inline constexpr Sql nameClashes{"SELECT * FROM CIHAZ WHERE CIHAZAD = ? AND CIHAZAD <> ? ORDER BY ID"};
// The ten columns in the order both statements name them.
inline constexpr Sql insert{"INSERT INTO CIHAZ (CIHAZNO, CIHAZAD, BAGTUR, COMNO, BAUDRATE, IP, PORT, SIFRE, "
                            "VERIYOLU, GOSTER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
inline constexpr Sql update{"UPDATE CIHAZ SET CIHAZNO = ?, CIHAZAD = ?, BAGTUR = ?, COMNO = ?, BAUDRATE = ?, "
                            "IP = ?, PORT = ?, SIFRE = ?, VERIYOLU = ?, GOSTER = ? WHERE ID = ?"};
inline constexpr Sql remove{"DELETE FROM CIHAZ WHERE ID = ?"};
inline constexpr Sql setStatus{"UPDATE CIHAZ SET DURUM = ? WHERE ID = ?"};
inline constexpr Sql passwords{"SELECT ID, SIFRE FROM CIHAZ WHERE SIFRE IS NOT NULL"};
inline constexpr Sql setPassword{"UPDATE CIHAZ SET SIFRE = ? WHERE ID = ?"};

// The columns a file must have to be opened.
inline constexpr const char *columns[] = {"ID", "CIHAZNO", "CIHAZAD", "BAGTUR",   "COMNO",  "BAUDRATE",
                                          "IP", "PORT",    "SIFRE",   "VERIYOLU", "GOSTER", "DURUM"};

} // namespace talvor::store::cihaz
