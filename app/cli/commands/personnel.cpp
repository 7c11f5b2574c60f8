// personnel fetch and send: the personnel window's terminal steps on the same session.
#include "commands.h"
#include "talvor/database.h"
#include "talvor/personnelsession.h"

#include <vordek/vordek.h>

#include <QSet>

#include <algorithm>

namespace cli {

namespace {

// One line per terminal as it is done.
class PersonnelPrinter : public talvor::PersonnelObserver {
public:
    // The flag is fixed for the whole run and picks the wording: a fetch reports records read, a
    // send reports records written and refused.
    explicit PersonnelPrinter(bool fetching)
        : fetching_(fetching)
    {}
    // Expected before terminalFinished for the same terminal: it keeps the counts which that call
    // then prints. Only the differing names are reported at once, one line for each card.
    void sendFinished(const talvor::CihazRecord &device, const talvor::SendCounts &counts) override
    {
        sent_ = counts;
        for (const talvor::NameChoice &c : counts.differingNames)
            err(QStringLiteral("%1: %2 numaralı kartın kayıtlarında farklı isimler var; \"%3\" yazıldı (\"%4\" "
                               "yazılmadı).")
                    .arg(device.cihazAd, c.krtNo, c.sent, c.others.join(QStringLiteral("\", \""))));
    }
    void terminalFinished(const talvor::TerminalOutcome &o) override
    {
        QStringList parts;
        // The status carries its parts joined by "_"; they are trimmed and listed with commas, so
        // "A_B_" becomes "A, B". The empty part after the last "_" is dropped.
        for (const QString &part : o.status.split(u'_', Qt::SkipEmptyParts))
            parts << part.trimmed();
        QString status = parts.join(QStringLiteral(", "));
        // Without a row there was no work to describe, so the fixed text replaces whatever status
        // came along.
        if (o.reach == talvor::TerminalReach::NoRow)
            status = QStringLiteral("Cihaz Bulunamadı");
        if (o.reach == talvor::TerminalReach::Worked && fetching_)
            status += QStringLiteral(": %1 kayıt okundu").arg(o.enrollments)
                      + (o.unread ? QStringLiteral(", %1 kaydın bilgisi okunamadı").arg(o.unread) : QString());
        // The second figure is the sum of the two in brackets: 2 skipped and 1 refused print as 3
        // not written (2 incomplete or damaged, 1 not accepted by the terminal). Names that failed
        // are counted apart from the records.
        if (o.reach == talvor::TerminalReach::Worked && !fetching_)
            status += QStringLiteral(": %1 kayıt yazıldı, %2 kayıt yazılamadı (%3 eksik ya da bozuk, %4 cihaz kabul "
                                     "etmedi), %5 isim yazılamadı")
                          .arg(sent_.written)
                          .arg(sent_.skipped + sent_.refused)
                          .arg(sent_.skipped)
                          .arg(sent_.refused)
                          .arg(sent_.nameFailed);
        out(o.name + u'\t' + status);
        if (o.reach == talvor::TerminalReach::Worked && !fetching_ && !sent_.refusal.isEmpty())
            err(o.name + QStringLiteral(": ") + sent_.refusal);
        // Cleared after each terminal, so the counts of one cannot appear on the line of the next.
        sent_ = {};
    }

private:
    const bool fetching_;
    talvor::SendCounts sent_;
};

// Ticks the List1 entries of these names; false (with the reason on stderr) for a name
// without a terminal.
bool tickTerminals(talvor::PersonnelSession &session, const QStringList &names)
{
    // Stops at the first name that cannot be ticked. Ticks already made stay in the session, but
    // both commands give up on false before any terminal is contacted.
    for (const QString &name : names) {
        bool found = false;
        // The window cuts a name at its first "_": such a terminal is never found there.
        for (int row = 0; row < session.terminals().size() && !name.contains(u'_'); ++row) {
            // Only the first row of that name is ticked. Naming a terminal twice ticks the same
            // row again and changes nothing.
            if (session.terminals().name(row) == name) {
                session.terminals().setChecked(row, true);
                found = true;
                break;
            }
        }
        if (!found) {
            err(name.contains(u'_') ? name + QStringLiteral(": adında \"_\" bulunan cihazla personel işlemi yapılamaz.")
                                    : name + QStringLiteral(" Adıyla Kayıtlı Cihaz Bulunamadı."));
            return false;
        }
    }
    return true;
}

// The session with these terminals ticked; false after the reason is printed.
bool openSession(talvor::PersonnelSession &session, const QStringList &names)
{
    // Loading has to come first, since the names are looked up in the terminal list of the
    // session.
    if (const talvor::Result<> loaded = session.load(); !loaded) {
        err(loaded.error().message);
        return false;
    }
    return tickTerminals(session, names);
}

// The cards as KRTNO texts, and the terminals' names; nullopt after a usage error.
struct SendArgs {
    // A set, so a card given twice is looked up and sent as one.
    QSet<QString> cards;
    QStringList names;
};

std::optional<SendArgs> sendArgs(const QStringList &args)
{
    SendArgs a;
    // Parsed by hand, because --card can be repeated and mixed freely with the terminal names.
    // Either "--card N" or "--card=N" sets value for the check at the end of the loop.
    for (int i = 0; i < args.size(); ++i) {
        QString value;
        if (args.at(i) == QStringLiteral("--card")) {
            if (i + 1 >= args.size()) {
                usageError(QStringLiteral("--card bir kart numarası bekliyor."));
                return std::nullopt;
            }
            // The increment consumes the number, which would otherwise be taken for a terminal
            // name on the next round.
            value = args.at(++i);
        } else if (args.at(i).startsWith(QStringLiteral("--card="))) {
            // 7 is the length of "--card=", so "--card=42" leaves "42". Nothing after the sign
            // leaves an empty value for the check below.
            value = args.at(i).mid(7);
        } else if (args.at(i).startsWith(QStringLiteral("--"))) {
            usageError(QStringLiteral("Bilinmeyen seçenek: %1").arg(args.at(i)));
            return std::nullopt;
        } else {
            // A name skips the card check, which is only meant for the two --card forms.
            a.names.append(args.at(i));
            continue;
        }
        // 99999999 is the upper limit passed for a card number. The comparison with the trimmed
        // text also refuses a value with spaces around it, such as " 42".
        const std::optional<int64_t> card = talvor::wholeNumber(value, 99999999);
        if (!card || value.trimmed() != value) {
            usageError(QStringLiteral("Geçersiz kart numarası: %1").arg(value));
            return std::nullopt;
        }
        // The number is turned back into text by cardNumberText, so different spellings of one
        // number become one entry, in the form later compared with the stored KRTNO.
        a.cards.insert(talvor::cardNumberText(*card));
    }
    if (a.cards.isEmpty()) {
        usageError(QStringLiteral("personnel send en az bir --card bekliyor."));
        return std::nullopt;
    }
    if (a.names.isEmpty()) {
        usageError(QStringLiteral("personnel send en az bir cihaz adı bekliyor."));
        return std::nullopt;
    }
    return a;
}

} // namespace

int commandPersonnelFetch(Call &call)
{
    talvor::Database &db = call.db;
    if (call.args.isEmpty())
        return usageError(QStringLiteral("personnel fetch en az bir cihaz adı bekliyor."));
    if (!openDatabase(db))
        return exitError;
    // Declared before the session that uses it: locals are destroyed in reverse order, so the
    // session goes first.
    vordek::VORDEK control;
    talvor::PersonnelSession session(db, control);
    if (!openSession(session, call.args))
        return exitError;
    PersonnelPrinter printer(true);
    QString pcError;
    const QList<talvor::TerminalOutcome> outcomes = session.fetch(printer, &pcError);
    // The link is closed before the results are evaluated; the loop below needs only the returned
    // list.
    session.closeLink();
    int status = exitOk;
    int stored = 0;
    for (const talvor::TerminalOutcome &o : outcomes) {
        // A terminal that was reached but had unreadable records counts as not fully done.
        // std::max keeps a higher status set by an earlier terminal.
        if (o.reach != talvor::TerminalReach::Worked || o.unread)
            status = std::max(status, exitNotReached);
        if (!o.error.isEmpty()) {
            err(QStringLiteral("%1: kayıtlar veritabanına yazılamadı: %2").arg(o.name, o.error));
            status = exitError;
        } else {
            // Records count toward the total only if the database took them, so the sum can be
            // lower than the figures on the terminal lines.
            stored += o.enrollments;
        }
    }
    summary(QStringLiteral("Toplam %1 kayıt bilgisayara alındı.").arg(stored));
    return status;
}

int commandPersonnelSend(Call &call)
{
    talvor::Database &db = call.db;
    const std::optional<SendArgs> a = sendArgs(call.args);
    if (!a)
        return exitError;
    if (!openDatabase(db))
        return exitError;
    // A card the PC has no row of would send nothing without a word.
    QSet<QString> stored;
    // Collects each stored card number in one pass, so the requested cards can be checked without
    // a query for each. Returning true asks for the next row.
    const talvor::Result<> read = db.forEachPersonnel(
        [&](const talvor::PersonelRecord &r) {
            stored.insert(r.krtNo);
            return true;
        },
        false);
    if (!read) {
        err(read.error().message);
        return exitError;
    }
    int status = exitOk;
    QStringList missing;
    for (const QString &card : a->cards)
        if (!stored.contains(card))
            missing.append(card);
    // QSet has no fixed order, so sorting keeps the messages the same from run to run. The order
    // is that of text, not of numbers.
    missing.sort();
    for (const QString &card : missing) {
        err(QStringLiteral("%1: bilgisayarda bu kart numarasının kaydı yok.").arg(card));
        // A missing card lowers the exit status but does not stop the command; the cards that are
        // stored are still sent.
        status = exitNotReached;
    }
    vordek::VORDEK control;
    talvor::PersonnelSession session(db, control);
    if (!openSession(session, a->names))
        return exitError;
    PersonnelPrinter printer(false);
    const QList<talvor::TerminalOutcome> outcomes = session.send(printer, a->cards);
    session.closeLink();
    int written = 0;
    for (const talvor::TerminalOutcome &o : outcomes) {
        // Counted before the checks, so records written to a terminal that later failed are in the
        // total.
        written += o.sent.written;
        // Any of three things makes the run incomplete: the terminal was not worked on, its send
        // was not complete, or it was left disabled.
        if (o.reach != talvor::TerminalReach::Worked || !o.sent.complete() || o.leftDisabled)
            status = std::max(status, exitNotReached);
        if (o.leftDisabled)
            err(QStringLiteral("%1: %2 (%3).").arg(o.name, talvor::leftDisabledText(), o.enableReason));
        // A failed read of the local database is this computer's fault and not the terminal's, so
        // it sets exitError directly.
        if (!o.error.isEmpty()) {
            err(QStringLiteral("%1: kayıtlar veritabanından okunamadı: %2").arg(o.name, o.error));
            status = exitError;
        }
    }
    summary(QStringLiteral("Toplam %1 kayıt cihazlara yazıldı.").arg(written));
    return status;
}

} // namespace cli
