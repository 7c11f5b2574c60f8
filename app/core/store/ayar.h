#pragma once
// Every statement on AYAR, the two stored options. Database's AYAR calls are in ayar.cpp.
#include "sql.h"

namespace talvor::store::ayar {

inline constexpr Sql create{"CREATE TABLE AYAR (SERI INTEGER, SIL INTEGER)",
                            "CREATE TABLE AYAR (SERI BIGINT, SIL BIGINT)"};
inline constexpr Sql fixedRow{"INSERT INTO AYAR (SERI, SIL) VALUES (0, 0)"};
inline constexpr Sql read{"SELECT * FROM AYAR"};
inline constexpr Sql store{"UPDATE AYAR SET SERI = ?, SIL = ?"};
inline constexpr Sql restoreRow{"INSERT INTO AYAR (SERI, SIL) VALUES (?, ?)"};

// The columns a file must have to be opened.
inline constexpr const char *columns[] = {"SERI", "SIL"};

} // namespace talvor::store::ayar
