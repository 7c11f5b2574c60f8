#pragma once
// Every statement on PERSONEL, the enrollments kept on the PC. Database's PERSONEL calls
// and PersonnelWriter are in personel.cpp.
#include "sql.h"

namespace talvor::store::personel {

// The server has no rowid: its table carries the row identity, in insertion order, as the
// last column under the name SQLite's reads give it.
inline constexpr Sql create{
    "CREATE TABLE PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, FNUMBER TEXT, PRVL TEXT)",
    "CREATE TABLE PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, FNUMBER TEXT, PRVL TEXT, "
    "TALVOR_ROWID BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY)"};
// The row identity comes first, under a name no column of a delivered file has.
inline constexpr Sql all{"SELECT rowid AS TALVOR_ROWID, * FROM PERSONEL ORDER BY rowid",
                         "SELECT TALVOR_ROWID, KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL FROM PERSONEL "
                         "ORDER BY TALVOR_ROWID"};
inline constexpr Sql allWithoutEnrollment{
    "SELECT rowid AS TALVOR_ROWID, KRTNO, AD, DURUM, FNUMBER, PRVL FROM PERSONEL ORDER BY rowid",
    "SELECT TALVOR_ROWID, KRTNO, AD, DURUM, FNUMBER, PRVL FROM PERSONEL ORDER BY TALVOR_ROWID"};
inline constexpr Sql insert{
    "INSERT INTO PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) VALUES (?, ?, ?, ?, ?, ?, ?)"};
// On the server, many rows a statement (a round trip each there): one bound text array per
// column, in row order, so the row identity follows it.
inline constexpr Sql insertMany{
    "", "INSERT INTO PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) SELECT R.A, R.B, R.C, R.D, R.E, R.F, "
        "R.G FROM unnest(CAST(? AS TEXT[]), CAST(? AS TEXT[]), CAST(? AS TEXT[]), CAST(? AS TEXT[]), "
        "CAST(? AS TEXT[]), CAST(? AS TEXT[]), CAST(? AS TEXT[])) WITH ORDINALITY AS R(A, B, C, D, E, F, G, O) "
        "ORDER BY R.O"};
inline constexpr int insertManyRows = 1000;
inline constexpr Sql removeCard{"DELETE FROM PERSONEL WHERE KRTNO = ?"};
inline constexpr Sql updateCard{"UPDATE PERSONEL SET KRTNO = ?, DURUM = ?, AD = ? WHERE KRTNO = ?"};
inline constexpr Sql passwordsOfCard{"SELECT rowid, SIFRE FROM PERSONEL WHERE KRTNO = ?",
                                     "SELECT TALVOR_ROWID, SIFRE FROM PERSONEL WHERE KRTNO = ?"};
inline constexpr Sql setPassword{"UPDATE PERSONEL SET SIFRE = ? WHERE rowid = ?",
                                 "UPDATE PERSONEL SET SIFRE = ? WHERE TALVOR_ROWID = ?"};

// Replacing an enrollment by card and backup number (PersonnelWriter); both Null count
// as the same backup number (SQLite's IS, the server's IS NOT DISTINCT FROM).
inline constexpr Sql enrollmentIndex{"CREATE INDEX IF NOT EXISTS PERSONEL_KRTNO_FNUMBER ON PERSONEL (KRTNO, FNUMBER)"};
inline constexpr Sql findEnrollment{"SELECT rowid, AD FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS ? ORDER BY rowid",
                                    "SELECT TALVOR_ROWID, AD FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS NOT "
                                    "DISTINCT FROM ? ORDER BY TALVOR_ROWID"};
inline constexpr Sql replaceEnrollment{
    "UPDATE PERSONEL SET AD = ?, DURUM = ?, PIZI = ?, SIFRE = ?, FNUMBER = ?, PRVL = ? WHERE rowid = ?",
    "UPDATE PERSONEL SET AD = ?, DURUM = ?, PIZI = ?, SIFRE = ?, FNUMBER = ?, PRVL = ? WHERE TALVOR_ROWID = ?"};
inline constexpr Sql pruneEnrollment{
    "DELETE FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS ? AND rowid <> ?",
    "DELETE FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS NOT DISTINCT FROM ? AND TALVOR_ROWID <> ?"};

// The columns a file must have to be opened.
inline constexpr const char *columns[] = {"KRTNO", "AD", "DURUM", "PIZI", "SIFRE", "FNUMBER", "PRVL"};

} // namespace talvor::store::personel
