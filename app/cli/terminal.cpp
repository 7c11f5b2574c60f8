/*
 * Carries a one-terminal command from its raw arguments to its exit code: check the operands
 * against the table entry, look up the device row, run the body over a connection. The order
 * matters, since the lookup takes its name from call.operands and the run needs the row found. The
 * first two steps print the reason for a failure themselves, so their caller only has to stop.
 */
#include "terminal.h"

#include "talvor/database.h"

#include <vordek/vordek.h>

namespace cli {

bool checkOperands(Call &call)
{
    const Operands &spec = call.command.needs.terminal;
    if (spec.count == 0)
        return true;
    const QString name = text(call.command.name);
    const QString expected = spec.count == 1 ? QStringLiteral("%1 bir cihaz adı bekliyor.").arg(name)
                                             : QStringLiteral("%1 bir cihaz adı ve bir dosya adı bekliyor.").arg(name);
    if (spec.values.empty() && spec.flags.empty()) {
        // The size is compared first, so first() is not reached on an empty list. Only the first
        // operand is tested for dashes; a file name after it may start with them.
        if (call.args.size() != spec.count
            || (!spec.dashedName && call.args.first().startsWith(QStringLiteral("--")))) {
            usageError(expected);
            return false;
        }
        call.operands = call.args;
        return true;
    }
    QString error;
    // Once the command declares options, an argument starting with "--" is parsed as an option,
    // whatever dashedName says.
    std::optional<Options> options = parseOptions(call.args, spec.values, spec.flags, &error);
    if (!options) {
        usageError(error);
        return false;
    }
    if (options->positional.size() != spec.count) {
        usageError(expected);
        return false;
    }
    // Copied before the move in the next statement takes the options' contents away.
    call.operands = options->positional;
    call.options = std::move(*options);
    return true;
}

std::optional<talvor::CihazRecord> terminalNamed(talvor::Database &db, const QString &name)
{
    if (!openDatabase(db))
        return std::nullopt;
    const talvor::Result<std::optional<talvor::CihazRecord>> row = db.deviceByName(name);
    if (!row)
        err(row.error().message);
    else if (!*row)
        err(name + QStringLiteral(" Adıyla Kayıtlı Cihaz Bulunamadı."));
    else if ((*row)->isNetwork() && (*row)->sifreUnreadable) {
        // Said before any link is tried, or it would read as an unreachable terminal.
        err(QStringLiteral("%1: kayıtlı iletişim parolası bu bilgisayarın anahtarıyla açılamadı (parola başka bir "
                           "anahtarla korunmuş); hiçbir şey değiştirilmedi. Parolayı koruyan bilgisayarda "
                           "talvor-cli key export DOSYA, burada talvor-cli key import DOSYA çalıştırınız ya da "
                           "parolayı Cihaz Tanımlamaları'nda yeniden giriniz.")
                .arg(name));
        return std::nullopt;
    }
    // A failed read becomes nullopt like a missing row; the reason for either has been printed
    // above.
    return row.valueOr(std::nullopt);
}

namespace {

// One object serves the runner as both work and observer: the body runs on the session, and status
// lines go to out().
class UpkeepWork : public talvor::TerminalWork, public talvor::TerminalObserver {
public:
    UpkeepWork(const talvor::CihazRecord &row, const UpkeepBody &body)
        : TerminalWork({QString(), row.cihazAd + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."),
                        QStringLiteral("İşlem Başarısız..."), false}),
          body_(body)
    {}
    QString work(talvor::TerminalSession &session) override
    {
        done = body_(session);
        return QString();
    }
    void rowStatus(int, const QString &text) override { out(text); }

    // Stays false when the body is not called, so a terminal that was not reached cannot count as
    // done.
    bool done = false;

private:
    // Held by reference, so the body has to outlive this object; in runUpkeep it does, as the run
    // ends before that function returns.
    const UpkeepBody &body_;
};

} // namespace

int runUpkeep(const talvor::CihazRecord &row, const UpkeepBody &body, talvor::DeviceBracket bracket)
{
    UpkeepWork work(row, body);
    vordek::VORDEK control;
    talvor::TerminalRunner runner(control, work, {talvor::LinkPolicy::CloseAfterEach, bracket});
    const talvor::TerminalReport report = runner.run({row}, work).value(0);
    if (report.leftDisabled)
        err(QStringLiteral("%1: %2 (%3).").arg(row.cihazAd, talvor::leftDisabledText(), report.enableReason));
    // Success needs all three: the runner worked, the body returned true and the terminal was
    // enabled again. A body that succeeded on a terminal left disabled still gives exitNotReached.
    return report.reach == talvor::TerminalReach::Worked && work.done && !report.leftDisabled ? exitOk : exitNotReached;
}

} // namespace cli
