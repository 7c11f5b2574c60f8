// users, backup-users and restore-users: one terminal's enrollments, listed, into an
// enroll-data file and back. The work is the core's; this prints it.
#include "../progressbar.h"
#include "../terminal.h"
#include "commands.h"
#include "talvor/connection.h"
#include "talvor/enrollmentbackup.h"

#include <vordek/vordek.h>

#include <QFileInfo>

namespace cli {

namespace {

// The runner's statuses go into the result; nothing to print meanwhile.
class QuietObserver : public talvor::TerminalObserver {
public:
    // The override is empty so that standard output holds just the listing; a failure still
    // reaches commandUsers through the Result of listUsers.
    void rowStatus(int, const QString &) override {}
};

// Refusals on stderr as they come, and the transfer's progress bar when stderr is a
// terminal (cleared before any other line).
class EnrollmentPrinter : public talvor::EnrollmentObserver {
public:
    // Keeps a reference to the record, so the record must outlive the printer. Both commands
    // declare `row` before the printer, which gives that order. Whether to draw is asked once here
    // and stays fixed.
    explicit EnrollmentPrinter(const talvor::CihazRecord &device)
        : device_(device),
          drawn_(ProgressBar::wanted())
    {}

    void rowStatus(int, const QString &) override {}
    // The bar is started by the first report, because the total is known only then. A first call
    // with done 5 and total 40 starts terminal 0 of 1, sets 40 records and draws 5; a following
    // call with 6 just moves the bar. The row number is ignored, as there is one terminal.
    void progress(int, uint32_t done, uint32_t total) override
    {
        if (!drawn_)
            return;
        if (!started_) {
            bar_.terminalStarted(0, 1, device_);
            bar_.recordsFetched(0, total);
            started_ = true;
        }
        bar_.recordWritten(0, done);
    }
    void refused(const QString &text) override
    {
        // The bar goes first, or the message would land on the bar's own line.
        endProgress();
        err(text);
    }
    // The bar is cleared; the next progress draws it again.
    void endProgress()
    {
        // Does nothing when no bar is up, so the commands can call it after a transfer without
        // knowing whether progress was ever reported. The empty result just closes the bar; the
        // real outcome is printed by the caller.
        if (started_)
            bar_.terminalFinished(talvor::TerminalResult{});
        started_ = false;
    }

private:
    const talvor::CihazRecord &device_;
    const bool drawn_;
    ProgressBar bar_;
    bool started_ = false;
};

} // namespace

// Lists in the order listUsers returns. An empty list is a success: the text form then prints its
// header alone, the JSON form nothing.
int commandUsers(Call &call)
{
    const QString &name = call.operands.first();
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    vordek::VORDEK control;
    QuietObserver quiet;
    const talvor::Result<talvor::UserListing> listing = talvor::listUsers(control, *row, quiet);
    if (!listing) {
        err(name + QStringLiteral(": ") + listing.error().message);
        return exitNotReached;
    }
    // JSON objects name their own fields, so the header belongs to the text form.
    if (!outputMode().json)
        out(QStringLiteral("Kart No\tYedek No\tYetki\tEtkin\tİsim"));
    for (const talvor::NamedUser &u : listing->users)
        if (outputMode().json)
            outJson({{"terminal", row->cihazAd},
                     {"enrollNumber", qint64(u.user.enroll)},
                     {"backupNumber", qint64(u.user.backup)},
                     {"privilege", qint64(u.user.privilege)},
                     {"enabled", qint64(u.user.enable)},
                     {"name", u.name}});
        else
            out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                    .arg(u.user.enroll)
                    .arg(u.user.backup)
                    .arg(u.user.privilege)
                    .arg(u.user.enable)
                    .arg(u.name));
    // A name that could not be read is listed empty; the list must not pass for complete.
    if (listing->unnamed > 0) {
        // Comes after the rows, so what was read is still delivered, while the exit status tells a
        // script that names are missing.
        err(QStringLiteral("%1: %2 kullanıcının ismi okunamadı, isim sütunu boş bırakıldı (%3)")
                .arg(name)
                .arg(listing->unnamed)
                .arg(talvor::errorDetail(listing->nameError)));
        return exitNotReached;
    }
    return exitOk;
}

// Checks run from cheap to costly: the target directory, then the terminal's record, then the
// transfer itself. A mistyped directory is thus reported before a long read from the terminal.
int commandBackupUsers(Call &call)
{
    const QString &name = call.operands.at(0);
    const QString &given = call.operands.at(1);
    // Made absolute so that a bare file name also has a directory to check: "kart.dat" typed in
    // /srv/a gives /srv/a/kart.dat and the directory /srv/a. Messages keep the path as it was
    // typed.
    const QString file = QFileInfo(given).absoluteFilePath();
    const QFileInfo directory(QFileInfo(file).absolutePath());
    if (!directory.isDir()) {
        err(QStringLiteral("%1: dizin yok: %2").arg(given, directory.filePath()));
        return exitError;
    }
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    vordek::VORDEK control;
    EnrollmentPrinter printer(*row);
    const talvor::Result<talvor::BackupCounts> backup = talvor::backupEnrollments(control, *row, printer);
    // Must come before the messages below, on success as on failure, so that none is written over
    // a bar.
    printer.endProgress();
    if (!backup) {
        err(name + QStringLiteral(": ") + backup.error().message);
        return exitNotReached;
    }
    // Saves from the same `control` that the backup worked with, and only after the backup
    // succeeded. A failure here is a file error, hence exitError rather than exitNotReached.
    if (const talvor::Result<> saved = talvor::saveEnrollmentFile(control, file); !saved) {
        err(given + QStringLiteral(": ") + saved.error().message);
        return exitError;
    }
    summary(QStringLiteral("%1 kayıt ve %2 isim yedeklendi: %3").arg(backup->stored).arg(backup->named).arg(given));
    // Refused enrollments do not undo the backup: the file stays with the rest, and the exit
    // status marks it as incomplete.
    if (backup->refused > 0) {
        err(QStringLiteral("%1: %2 kayıt okunamadı, dosyada yok.").arg(name).arg(backup->refused));
        return exitNotReached;
    }
    return exitOk;
}

int commandRestoreUsers(Call &call)
{
    const QString &name = call.operands.at(0);
    const QString &file = call.operands.at(1);
    // The whole file is read before the terminal is touched.
    vordek::VORDEK control;
    // `control` is used to read the file here and again for the restore below. A bad file ends the
    // command before the terminal's record is even looked up.
    const talvor::Result<QList<talvor::StoredEnrollment>> items = talvor::readEnrollmentFile(control, file);
    if (!items) {
        err(file + QStringLiteral(": ") + items.error().message);
        return exitError;
    }
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    EnrollmentPrinter printer(*row);
    const talvor::Result<talvor::RestoreCounts> restore = talvor::restoreEnrollments(control, *row, *items, printer);
    printer.endProgress();
    if (!restore) {
        err(name + QStringLiteral(": ") + restore.error().message);
        return exitNotReached;
    }
    // A restore that broke off midway can still return counts, so the lost link and a terminal
    // left disabled are reported apart from the error above. Both messages may appear in one run.
    if (!restore->linkLost.isEmpty())
        err(restore->linkLost);
    if (!restore->leftDisabled.isEmpty())
        err(QStringLiteral("%1: %2 (%3).").arg(name, talvor::leftDisabledText(), restore->leftDisabled));
    QString summary = QStringLiteral("%1 kayıt yazıldı, %2 kayıt reddedildi; %3 isim yazıldı, %4 isim reddedildi.")
                          .arg(restore->written)
                          .arg(restore->refused)
                          .arg(restore->namesWritten)
                          .arg(restore->namesRefused);
    // Added only when something was left untried. With 12 written, 1 refused and 3 untried, the
    // line gives the 12 and the 1 first and ends with "3 kayıt denenmedi."
    if (restore->untried > 0)
        summary += QStringLiteral(" %1 kayıt denenmedi.").arg(restore->untried);
    // Qualified because the local string `summary` hides the function of that name.
    cli::summary(summary);
    return restore->complete() ? exitOk : exitNotReached;
}

} // namespace cli
