#pragma once
// Every statement on PERSONEL, the enrollments kept on the PC. Database's PERSONEL calls
// and PersonnelWriter are in personel.cpp.
#include "sql.h"

namespace talvor::store::personel {

inline constexpr Sql create{
    "CREATE TABLE PERSONEL (KRTNO TEXT, AD TEXT, DURUM TEXT, PIZI TEXT, SIFRE TEXT, FNUMBER TEXT, PRVL TEXT)"};
// The row identity comes first, under a name no column of a delivered file has.
inline constexpr Sql all{"SELECT rowid AS TALVOR_ROWID, * FROM PERSONEL ORDER BY rowid"};
inline constexpr Sql allWithoutEnrollment{
    "SELECT rowid AS TALVOR_ROWID, KRTNO, AD, DURUM, FNUMBER, PRVL FROM PERSONEL ORDER BY rowid"};
inline constexpr Sql insert{
    "INSERT INTO PERSONEL (KRTNO, AD, DURUM, PIZI, SIFRE, FNUMBER, PRVL) VALUES (?, ?, ?, ?, ?, ?, ?)"};
inline constexpr Sql removeCard{"DELETE FROM PERSONEL WHERE KRTNO = ?"};
inline constexpr Sql updateCard{"UPDATE PERSONEL SET KRTNO = ?, DURUM = ?, AD = ? WHERE KRTNO = ?"};
inline constexpr Sql passwordsOfCard{"SELECT rowid, SIFRE FROM PERSONEL WHERE KRTNO = ?"};
inline constexpr Sql setPassword{"UPDATE PERSONEL SET SIFRE = ? WHERE rowid = ?"};

// Replacing an enrollment by card and backup number (PersonnelWriter); both Null count
// as the same backup number.
inline constexpr Sql enrollmentIndex{"CREATE INDEX IF NOT EXISTS PERSONEL_KRTNO_FNUMBER ON PERSONEL (KRTNO, FNUMBER)"};
inline constexpr Sql findEnrollment{"SELECT rowid, AD FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS ? ORDER BY rowid"};
inline constexpr Sql replaceEnrollment{
    "UPDATE PERSONEL SET AD = ?, DURUM = ?, PIZI = ?, SIFRE = ?, FNUMBER = ?, PRVL = ? WHERE rowid = ?"};
inline constexpr Sql pruneEnrollment{"DELETE FROM PERSONEL WHERE KRTNO = ? AND FNUMBER IS ? AND rowid <> ?"};

// The columns a file must have to be opened.
inline constexpr const char *columns[] = {"KRTNO", "AD", "DURUM", "PIZI", "SIFRE", "FNUMBER", "PRVL"};

} // namespace talvor::store::personel
