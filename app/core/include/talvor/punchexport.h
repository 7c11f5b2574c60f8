#pragma once
// The punches of the ledger (HAREKET) for payroll and HR software: CSV (RFC 4180), JSON Lines
// or an XLSX workbook, one row per punch by time, terminal and place in the terminal's log.
// Rows are read and written one at a time, so the size of the ledger never decides the
// memory used. A named output file appears only complete: the rows go to a temporary file
// beside it, renamed into place at the end; on failure the old file (if any) stays as it was.
#include "talvor/result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace talvor {

class Database;

enum class ExportFormat { Csv, Json, Xlsx };

// "csv", "json", "xlsx"; none for any other text.
std::optional<ExportFormat> exportFormatNamed(const QString &name);

// The header row and the JSON keys, in column order. Stable: importers rely on them.
inline constexpr std::array<const char *, 6> exportColumns = {
    "terminal_number", "terminal_name", "enroll_number", "name", "time", "verify_mode"};

struct ExportFilter {
    std::optional<QDate> from; // inclusive, the terminal's own calendar day
    std::optional<QDate> to;   // inclusive
    QList<int64_t> terminals;  // CIHAZ IDs; empty: every terminal
};

// The CIHAZ IDs of every row carrying one of the names; a failure naming the first name no
// row carries.
[[nodiscard]] Result<QList<int64_t>> terminalsNamed(Database &db, const QStringList &names);

struct ExportTarget {
    ExportFormat format = ExportFormat::Csv;
    QString path; // empty: standard output
};

// Writes the filtered punches; the number of rows written. `stop` is asked between rows
// (a signal arrived); when it answers true the export ends as failed and leaves no file.
[[nodiscard]] Result<int64_t> exportPunches(Database &db, const ExportFilter &filter, const ExportTarget &target,
                                            const std::function<bool()> &stop = {});

} // namespace talvor
