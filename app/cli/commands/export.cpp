// export: the ledger's punches for payroll and HR software. The walk and the three formats
// are the core's; this reads the options and says what went wrong.
#include "commands.h"
#include "talvor/database.h"
#include "talvor/punchexport.h"
#include "talvor/terminalrunner.h"

#include <QRegularExpression>

namespace cli {

namespace {

// Turns the options into a filter and a target, then hands both to exportPunches, which does the
// walk and the writing. Dates, format and output name are checked before the database is opened;
// terminal names come after, because they are resolved to ids there. A stop signal is looked at
// before the export's own result, so an interrupted run reports the signal and not an error.
constexpr std::string_view values[] = {"--from", "--to", "--format", "--output"};

// YYYY-MM-DD and a real calendar day.
std::optional<QDate> day(const QString &text)
{
    // Static, so the pattern is compiled once and not again for the second date. It checks only
    // the shape.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    // The calendar check: 2023-02-29 fits the pattern but gives an invalid date here.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

int commandExport(Call &call)
{
    QStringList args = call.args;
    QString error;
    // --terminal may be repeated and is not among the values known to parseOptions, so it is taken
    // out of this copy of the arguments first.
    const std::optional<QStringList> names = takeRepeated(args, QStringLiteral("--terminal"), &error);
    if (!names)
        return usageError(error);
    const std::optional<Options> o = parseOptions(args, values, {}, &error);
    if (!o)
        return usageError(error);
    if (!o->positional.isEmpty())
        return usageError(QStringLiteral("export başka değer almaz: %1").arg(o->positional.first()));

    talvor::ExportFilter filter;
    // Each option is paired with the address of its filter field, so both dates share one check
    // and one message. An option that is not given leaves its bound empty.
    for (const auto &[option, bound] :
         {std::pair{QStringLiteral("--from"), &filter.from}, std::pair{QStringLiteral("--to"), &filter.to}}) {
        if (!o->values.contains(option))
            continue;
        *bound = day(o->values.value(option));
        if (!*bound)
            return usageError(
                QStringLiteral("%1 gerçek bir tarih bekliyor (YYYY-AA-GG): %2").arg(option, o->values.value(option)));
    }
    // Equal dates pass and select a single day.
    if (filter.from && filter.to && *filter.from > *filter.to)
        return usageError(QStringLiteral("--from tarihi --to tarihinden sonra olamaz."));

    talvor::ExportTarget target;
    if (!o->values.contains(QStringLiteral("--format")))
        return usageError(QStringLiteral("--format verilmeli: csv, json ya da xlsx."));
    const QString formatName = o->values.value(QStringLiteral("--format"));
    const std::optional<talvor::ExportFormat> format = talvor::exportFormatNamed(formatName);
    if (!format)
        return usageError(QStringLiteral("Bilinmeyen biçim: %1 (csv, json ya da xlsx).").arg(formatName));
    target.format = *format;
    // Without --output the path keeps its default. An empty name is refused, so it cannot be
    // mistaken for that case.
    if (o->values.contains(QStringLiteral("--output"))) {
        target.path = o->values.value(QStringLiteral("--output"));
        if (target.path.isEmpty())
            return usageError(QStringLiteral("--output bir dosya adı bekliyor."));
    }

    if (!openDatabase(call.db))
        return exitError;
    // With no --terminal the filter's list is left as it was constructed; one unknown name ends
    // the command before any export.
    if (!names->isEmpty()) {
        const talvor::Result<QList<int64_t>> ids = talvor::terminalsNamed(call.db, *names);
        if (!ids) {
            err(ids.error().message);
            return exitError;
        }
        filter.terminals = *ids;
    }

    // The lambda lets the export ask whether a stop was requested. After a stop the exit status
    // follows the shell's convention of 128 plus the signal number: 130 for SIGINT, which is 2,
    // and 143 for SIGTERM, which is 15.
    const talvor::Result<int64_t> rows =
        talvor::exportPunches(call.db, filter, target, [] { return talvor::stopRequested() != 0; });
    // talvor-cli's SIGINT, SIGTERM and SIGHUP end the export between two rows, leaving no file.
    if (const int signal = talvor::stopRequested(); signal != 0)
        return 128 + signal;
    if (!rows) {
        err(rows.error().message);
        return exitError;
    }
    return exitOk;
}

} // namespace cli
