/*
 * Lists a terminal's users, copies their enrollments into a file and puts them back. Each terminal
 * operation is a TerminalWork that a TerminalRunner runs on one device; the work leaves its
 * results in its own members, and outcome() turns them and the runner's report into a Result. A
 * backup takes two calls on the same control: backupEnrollments() fills its USB store, then
 * saveEnrollmentFile() writes that out. A restore goes from readEnrollmentFile() to
 * restoreEnrollments(). Reading a file uses the same store, so it must not come between the two
 * backup calls.
 */
#include "talvor/enrollmentbackup.h"

#include "talvor/connection.h"
#include "talvor/personnel.h"
#include "talvor/systemerror.h"

#include <quorvil_codec/bytes.h>
#include <vordek/enrollment.h>
#include <vordek/errors.h>
#include <vordek/usbstore.h>
#include <vordek/vordek.h>

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

namespace {

const QString statusNotDisabled = QStringLiteral("İşlem Başarısız...");
constexpr RunnerPolicy readPolicy{LinkPolicy::CloseAfterEach, DeviceBracket::None};
// Only the restore changes the terminal, so only it asks for the terminal to be disabled
// meanwhile; restoreEnrollments() passes on a failure to enable it again.
constexpr RunnerPolicy writePolicy{LinkPolicy::CloseAfterEach, DeviceBracket::DisableAround};

// A send or receive that failed: the link is gone and every later call would wait for it.
bool linkLost(int32_t code)
{
    return code == int32_t(vordek::LastError::SendFailed) || code == int32_t(vordek::LastError::ReceiveFailed);
}

// The file's template says by its own header whose it is and with which privilege. The
// terminal keeps the header it was once sent, which may name an older privilege or another
// number; the user list's values go into it so a restore puts the template back as it is now.
void stampTemplateHeader(automation::Variant &data, int32_t enroll, int32_t backup, int32_t privilege)
{
    using quorvil::codec::getU32;
    using quorvil::codec::putU32;
    // A reference, so the words written at the end change the caller's data in place. Data too
    // short for a template is left as it was.
    std::vector<int32_t> &words = data.deref().toIntArray().data;
    if (words.size() < vordek::kEnrollDataWords)
        return;
    vordek::EnrollBytes bytes;
    for (std::size_t i = 0; i < vordek::kEnrollDataWords; ++i)
        putU32(bytes.data() + 4 * i, uint32_t(words[i]));
    vordek::scrambleEnrollData(bytes);
    // The header can be read only after the first scramble call, and the layout is settled before
    // any field changes. All three offsets must come from the same layout, short or full.
    const bool isShort = vordek::isShortTemplate(bytes);
    bytes[isShort ? vordek::kShortPrivilegeOffset : vordek::kFullPrivilegeOffset] = uint8_t(privilege);
    bytes[isShort ? vordek::kShortBackupOffset : vordek::kFullBackupOffset] = uint8_t(backup);
    putU32(bytes.data() + (isShort ? vordek::kShortEnrollOffset : vordek::kFullEnrollOffset), uint32_t(enroll));
    // The same call that opened the bytes closes them again; without it the terminal's data would
    // go on in the wrong form.
    vordek::scrambleEnrollData(bytes);
    for (std::size_t i = 0; i < vordek::kEnrollDataWords; ++i)
        words[i] = int32_t(getU32(bytes.data() + 4 * i));
}

// The work's own outcome; a terminal not reached is the runner's.
template <typename T>
Result<T> outcome(const TerminalReport &report, std::optional<QString> failure, T value)
{
    // Reach is tested first: work that did not run has set no failure, and its untouched value
    // would otherwise pass for a success.
    if (report.reach != TerminalReach::Worked)
        return Failure(report.status);
    if (failure)
        return Failure(*failure);
    return value;
}

class ListingWork : public TerminalWork {
public:
    ListingWork()
        : TerminalWork({QString(), notConnectedText(), QString(), false})
    {}
    // The returned status text is empty on both paths; a failure travels in the member of that
    // name.
    QString work(TerminalSession &s) override
    {
        Result<std::vector<ListedUser>> list = readUserList(s.vordek, s.machine);
        if (!list) {
            failure = list.error().message;
            return QString();
        }
        listing.users.reserve(list->size());
        // A user's enrollments come together: one name read per user.
        int32_t namedEnroll = 0;
        QString name;
        for (const ListedUser &u : *list) {
            if (u.enroll != namedEnroll) {
                const std::optional<QString> read = readUserName(s.vordek, s.machine, u.enroll);
                // Every failed name read is counted, but only the first one's error code is kept.
                // The user is still listed, with an empty name.
                if (!read && listing.unnamed++ == 0)
                    listing.nameError = lastErrorOf(s.vordek);
                name = read.value_or(QString());
                namedEnroll = u.enroll;
            }
            listing.users.push_back({u, name});
        }
        return QString();
    }

    std::optional<QString> failure;
    UserListing listing;
};

class BackupWork : public TerminalWork {
public:
    explicit BackupWork(EnrollmentObserver &observer)
        : TerminalWork({QString(), notConnectedText(), QString(), false}),
          observer_(observer)
    {}
    QString work(TerminalSession &s) override
    {
        vordek::VORDEK &control = s.vordek;
        Result<std::vector<ListedUser>> list = readUserList(control, s.machine);
        if (!list) {
            failure = list.error().message;
            return QString();
        }
        const auto templates = std::count_if(list->begin(), list->end(), [](const ListedUser &x) {
            return x.backup >= 0 && x.backup < vordek::kPasswordBackup;
        });
        // Checked before any enrollment is read, so a terminal with too many fingerprints is
        // turned down at once instead of after a long read.
        if (templates > vordek::kUsbTemplateCapacity) {
            failure = QStringLiteral("cihazda %1 parmak izi kaydı var; bir kayıt dosyası en çok %2 parmak izi alır. "
                                     "Dosya yazılmadı.")
                          .arg(templates)
                          .arg(vordek::kUsbTemplateCapacity);
            return QString();
        }

        control.UsbEnrollDataStart();
        const uint32_t total = uint32_t(list->size());
        QHash<int32_t, QString> names;
        for (uint32_t i = 0; i < total; ++i) {
            s.progress(i, total);
            const ListedUser &x = (*list)[i];
            // Names are kept by user number, so one with three enrollments costs one name read and
            // adds one to counts.named. A name that cannot be read is stored as empty and not
            // asked for again, unless the link is gone.
            if (!names.contains(x.enroll)) {
                const std::optional<QString> name = readUserName(control, s.machine, x.enroll);
                if (!name && linkLost(lastErrorOf(control)))
                    return lost(control, total - i);
                names.insert(x.enroll, name.value_or(QString()));
                if (!names.value(x.enroll).isEmpty())
                    ++counts.named;
            }
            automation::Variant data;
            int32_t privilege = 0, password = 0;
            if (!control.GetEnrollData(s.machine, x.enroll, 0, x.backup, privilege, data, password)) {
                const int32_t code = lastErrorOf(control);
                // A lost link ends the backup, while any other error costs just this enrollment.
                // With 10 entries and i at 4, 6 are reported as not read: this one and the five
                // after it.
                if (linkLost(code))
                    return lost(control, total - i);
                refusal(x, code);
                continue;
            }
            // Passwords and cards carry no template header. The user and backup numbers come from
            // the list, the privilege from the read just made.
            if (x.backup < vordek::kPasswordBackup)
                stampTemplateHeader(data, x.enroll, x.backup, privilege);
            if (!control.SetUsbEnrollData(x.enroll, x.backup, privilege, data, password, names.value(x.enroll))) {
                refusal(x, lastErrorOf(control));
                continue;
            }
            ++counts.stored;
        }
        s.progress(total, total);
        return QString();
    }

    std::optional<QString> failure; // the list could not be read, does not fit one file, or the link was lost
    BackupCounts counts;

private:
    QString lost(vordek::VORDEK &control, uint32_t left)
    {
        failure = QStringLiteral("bağlantı koptu (%1); %2 kayıt okunmadı. Dosya yazılmadı.")
                      .arg(errorDetail(lastErrorOf(control)))
                      .arg(left);
        return QString();
    }
    void refusal(const ListedUser &x, int32_t code)
    {
        ++counts.refused;
        observer_.refused(QStringLiteral("Kart No %1, Yedek No %2 okunamadı (%3)")
                              .arg(x.enroll)
                              .arg(x.backup)
                              .arg(errorDetail(code)));
    }

    EnrollmentObserver &observer_;
};

class RestoreWork : public TerminalWork {
public:
    RestoreWork(const QList<StoredEnrollment> &items, EnrollmentObserver &observer)
        : TerminalWork({QString(), notConnectedText(), statusNotDisabled, false}),
          items_(items),
          observer_(observer)
    {}
    // Three things end the loop early: a stop, or a link lost while writing an enrollment or a
    // name. Each sets counts.untried, so the caller can tell how much was left.
    QString work(TerminalSession &s) override
    {
        vordek::VORDEK &control = s.vordek;
        QSet<int32_t> named;
        const uint32_t total = uint32_t(items_.size());
        for (uint32_t i = 0; i < total; ++i) {
            s.progress(i, total);
            // A stop asked for ends the restore between enrollments.
            if (stopRequested()) {
                // The current enrollment has not been sent yet, so it is among the untried.
                counts.untried = total - i;
                return QString();
            }
            const StoredEnrollment &x = items_.at(i);
            if (!control.SetEnrollData(s.machine, x.enroll, 0, x.backup, x.privilege, x.data, x.password)) {
                const int32_t code = lastErrorOf(control);
                if (linkLost(code))
                    return lost(code, total - i);
                ++counts.refused;
                observer_.refused(QStringLiteral("Kart No %1, Yedek No %2 yazılamadı (%3)")
                                      .arg(x.enroll)
                                      .arg(x.backup)
                                      .arg(failureReason(control)));
                continue;
            }
            ++counts.written;
            // The name goes with the user's first enrollment that the terminal took.
            if (x.name.isEmpty() || named.contains(x.enroll))
                continue;
            // Marked before the attempt, so a refused name is not sent again with the user's next
            // enrollment.
            named.insert(x.enroll);
            if (control.SetUserName(0, s.machine, x.enroll, 0, x.name)) {
                ++counts.namesWritten;
                continue;
            }
            const int32_t code = lastErrorOf(control);
            if (linkLost(code))
                return lost(code, total - i - 1);
            ++counts.namesRefused;
            observer_.refused(QStringLiteral("Kart No %1: isim yazılamadı (%2)").arg(x.enroll).arg(errorDetail(code)));
        }
        s.progress(total, total);
        return QString();
    }

    RestoreCounts counts;

private:
    QString lost(int32_t code, uint32_t left)
    {
        counts.untried = left;
        counts.linkLost =
            QStringLiteral("bağlantı koptu (%1); kalan %2 kayıt yazılmadı.").arg(errorDetail(code)).arg(left);
        return QString();
    }

    // Held by reference, so the caller's list must outlive the work.
    const QList<StoredEnrollment> &items_;
    EnrollmentObserver &observer_;
};

} // namespace

Result<std::vector<ListedUser>> readUserList(vordek::VORDEK &control, int32_t machine)
{
    if (!control.ReadAllUserID(machine))
        return Failure(QStringLiteral("kayıt listesi okunamadı (%1)").arg(errorDetail(lastErrorOf(control))));
    // The list is in the control's memory now; walking it asks the terminal nothing.
    std::vector<ListedUser> users;
    ListedUser u;
    // The walk ends when the control has no further entry. A list that was read but holds none
    // gives an empty vector, not a failure.
    while (control.GetAllUserID(machine, u.enroll, u.eMachine, u.backup, u.privilege, u.enable))
        users.push_back(u);
    return users;
}

// An empty optional means the read failed; an empty string means the user has no name. BackupWork
// needs the difference to notice a lost link.
std::optional<QString> readUserName(vordek::VORDEK &control, int32_t machine, int32_t enroll)
{
    QString name;
    if (!control.GetUserName(1, machine, enroll, machine, name))
        return std::nullopt;
    return withoutNamePadding(std::move(name));
}

Result<UserListing> listUsers(vordek::VORDEK &control, const CihazRecord &device, TerminalObserver &observer)
{
    ListingWork work;
    TerminalRunner runner(control, observer, readPolicy);
    // One device goes in, so the first report is the one wanted; value(0) gives a default report
    // if there is none.
    const TerminalReport report = runner.run({device}, work).value(0);
    return outcome(report, std::move(work.failure), std::move(work.listing));
}

Result<BackupCounts> backupEnrollments(vordek::VORDEK &control, const CihazRecord &device, EnrollmentObserver &observer)
{
    BackupWork work(observer);
    TerminalRunner runner(control, observer, readPolicy);
    const TerminalReport report = runner.run({device}, work).value(0);
    return outcome(report, std::move(work.failure), work.counts);
}

Result<> saveEnrollmentFile(vordek::VORDEK &control, const QString &path)
{
    if (!control.EnrollDataSaveTOFile(path))
        return Failure(QStringLiteral("dosya yazılamadı; önceki dosya (varsa) yerinde duruyor."));
    return Ok;
}

Result<QList<StoredEnrollment>> readEnrollmentFile(vordek::VORDEK &control, const QString &path)
{
    // The control only says whether it read the file; opening it first gives the reason.
    // Without blocking: a FIFO with no writer would hold the open for ever.
    const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) {
        // Saved at once, since building the message may change errno.
        const int error = errno;
        return Failure(QStringLiteral("dosya açılamadı: %1").arg(systemErrorText(error)), error);
    }
    struct stat st {};
    // A directory opens for reading too, so the open alone does not prove a regular file.
    const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
    ::close(probe);
    if (!regular)
        return Failure(QStringLiteral("dosya açılamadı: normal bir dosya değil (dizin, FIFO ya da aygıt)."));
    control.UsbEnrollDataStart();
    if (!control.EnrollDataReadFromFile(path))
        return Failure(QStringLiteral("bir kayıt dosyası değil ya da bozuk."));
    QList<StoredEnrollment> items;
    StoredEnrollment item;
    while (control.GetUsbEnrollData(item.enroll, item.backup, item.privilege, item.data, item.password, item.name)) {
        item.name = withoutNamePadding(std::move(item.name));
        items.append(std::move(item));
        // The item was moved from, so it is made anew before the control fills it again.
        item = StoredEnrollment{};
    }
    return items;
}

Result<RestoreCounts> restoreEnrollments(vordek::VORDEK &control, const CihazRecord &device,
                                         const QList<StoredEnrollment> &items, EnrollmentObserver &observer)
{
    RestoreWork work(items, observer);
    TerminalRunner runner(control, observer, writePolicy);
    const TerminalReport report = runner.run({device}, work).value(0);
    if (report.leftDisabled)
        work.counts.leftDisabled = report.enableReason;
    // No failure is passed even when the link was lost: enrollments may already be on the
    // terminal, and the caller needs the counts, with linkLost set, to say which part was done.
    return outcome(report, std::nullopt, work.counts);
}

} // namespace talvor
