// The personnel session's work on terminals: the fetch, the send and delete on the
// terminal, each on the one terminal runner.
#include "talvor/connection.h"
#include "talvor/database.h"
#include "talvor/enrollmentbackup.h"
#include "talvor/personnelsession.h"

#include <automation/variant.h>
#include <vordek/vordek.h>

#include <QElapsedTimer>
#include <QHash>

#include <vector>

namespace talvor {

namespace {

const QString statusShown = QStringLiteral("_Veriler Gösterildi");
constexpr qint64 listInterval = 100; // ms between list updates while a terminal is read or written

class TestWork : public TerminalWork {
public:
    using TerminalWork::TerminalWork;
    QString work(TerminalSession &) override { return QString(); }
};

} // namespace

class FetchWork : public TerminalWork {
public:
    // No connected text, and no blank after a network row's: the fetch has always written them so.
    FetchWork(PersonnelSession &session, QList<TerminalOutcome> &outcomes)
        : TerminalWork({QString(), PersonnelSession::listTexts().notConnected, QString(), false}),
          s_(session),
          outcomes_(outcomes)
    {}
    QString work(TerminalSession &t) override
    {
        read(t, outcomes_[t.row]);
        return statusShown;
    }

private:
    void read(TerminalSession &t, TerminalOutcome &out)
    {
        vordek::VORDEK &v = t.vordek;
        const int32_t m = t.machine;
        // The whole list first, so the bar knows how far to go.
        const Result<std::vector<ListedUser>> list = readUserList(v, m);
        if (!list)
            return;
        const std::vector<ListedUser> &listed = *list;
        const uint32_t total = uint32_t(listed.size());
        t.progress(0, total);

        PersonnelWriter writer(s_.db_);
        if (!writer.isActive())
            out.error = writer.begun().error().message;
        // One name per user, however many enrollments the user has.
        QHash<int32_t, std::optional<QString>> names;
        // Listed in batches a few times a second: a view told of every one of 30,000 rows
        // lays itself out again each time.
        std::vector<PersonnelEntry> pending;
        QElapsedTimer sinceListed;
        sinceListed.start();
        automation::Variant data;
        QString lastCard;
        for (uint32_t i = 0; i < total; ++i) {
            const ListedUser &u = listed[i];
            PersonnelEntry e;
            // The enrollments of one user share one copy of its card number.
            e.krtNo = i > 0 && listed[i - 1].enroll == u.enroll ? lastCard : cardNumberText(u.enroll);
            lastCard = e.krtNo;
            e.durum = u.enable != 0 ? statusActive() : statusPassive();
            e.layout = EntryLayout::Terminal;
            e.terminalId = t.device.id;
            e.enrollNumber = u.enroll;
            PersonelRecord row;
            row.krtNo = e.krtNo;
            row.durum = e.durum;

            int32_t privilege = u.privilege;
            int32_t password = 0;
            if (v.GetEnrollData(m, u.enroll, u.eMachine, u.backup, privilege, data, password)) {
                e.backupNumber = int16_t(u.backup);
                e.privilege = int16_t(privilege & 0xFF);
                row.fNumber = twoDigitText(e.backupNumber);
                row.prvl = twoDigitText(e.privilege);
                if (u.backup == passwordBackup || u.backup == cardBackup) {
                    e.hasSecret = true;
                    e.secret = static_cast<uint32_t>(password);
                    row.sifre = secretText(e.secret);
                } else {
                    TemplateValues values{};
                    const automation::IntArray &array = data.deref().toIntArray();
                    std::copy_n(array.data.begin(), std::min(array.data.size(), values.size()), values.begin());
                    row.pizi = templateText(values);
                    if (const std::optional<int32_t> slot = s_.spool_.append(values))
                        e.templateSlot = *slot;
                    else if (out.error.isEmpty())
                        out.error = s_.spool_.lastError();
                }
            } else {
                ++out.unread;
            }
            auto name = names.find(u.enroll);
            if (name == names.end())
                name = names.insert(u.enroll, readUserName(v, m, u.enroll));
            if (*name) {
                e.ad = **name;
                e.nameRead = true;
                row.ad = e.ad;
            }
            if (out.error.isEmpty()) {
                if (const Result<> written = writer.replace(row); !written)
                    out.error = written.error().message;
            }
            pending.push_back(std::move(e));
            ++out.enrollments;
            if (i + 1 == total || sinceListed.elapsed() >= listInterval) {
                s_.cihaz_.append(std::move(pending));
                pending.clear();
                sinceListed.restart();
            }
            t.progress(i + 1, total);
            t.processEvents();
        }
        if (out.error.isEmpty()) {
            if (const Result<> committed = writer.commit(); !committed)
                out.error = committed.error().message;
        }
    }

    PersonnelSession &s_;
    QList<TerminalOutcome> &outcomes_;
};

class SendWork : public TerminalWork {
public:
    SendWork(PersonnelSession &session, PersonnelObserver &observer, const QSet<QString> &cards,
             QList<TerminalOutcome> &outcomes)
        : TerminalWork(PersonnelSession::listTexts()),
          s_(session),
          observer_(observer),
          cards_(cards),
          outcomes_(outcomes)
    {}
    QString work(TerminalSession &t) override
    {
        TerminalOutcome &out = outcomes_[t.row];
        t.processEvents();
        if (!observer_.confirmSend(t.device)) {
            out.confirmed = false;
            return QString();
        }
        SendCounts counts;
        uint32_t total = 0;
        if (const Result<> listed = chooseNames(counts, total); !listed) {
            out.error = listed.error().message;
            out.sent = counts;
            observer_.sendFinished(t.device, counts);
            return QString();
        }
        t.progress(0, total);
        // Listed in batches, as the fetch does: a view told of every row lays itself out
        // again each time, and with many entries listed that is most of the send.
        std::vector<PersonnelEntry> pending;
        QElapsedTimer sinceListed;
        sinceListed.start();
        uint32_t done = 0;
        const Result<> read = s_.db_.forEachPersonnel([&](const PersonelRecord &r) {
            if (!cards_.contains(r.krtNo))
                return true;
            sendRow(t, r, counts, pending);
            ++done;
            if (sinceListed.elapsed() >= listInterval) {
                s_.cihaz_.append(std::move(pending));
                pending.clear();
                sinceListed.restart();
            }
            t.progress(done, std::max(done, total));
            t.processEvents();
            // A stop asked for ends the send between rows: every enrollment goes whole.
            return stopRequested() == 0;
        });
        s_.cihaz_.append(std::move(pending));
        if (!read)
            out.error = read.error().message;
        out.sent = counts;
        observer_.sendFinished(t.device, counts);
        return QString();
    }

private:
    struct UserName {
        QString name;       // the first that is not empty, in table order
        QStringList others; // the other names its rows carry
        bool sent = false;
    };

    // One pass without the templates: the rows to send, and the name each user gets. An
    // edit keeps the name on one row of a card, so the last row's name would erase it.
    Result<> chooseNames(SendCounts &counts, uint32_t &total)
    {
        names_.clear();
        QStringList order;
        const Result<> read = s_.db_.forEachPersonnel(
            [&](const PersonelRecord &r) {
                if (!cards_.contains(r.krtNo))
                    return true;
                ++total;
                auto n = names_.find(r.krtNo);
                if (n == names_.end()) {
                    n = names_.insert(r.krtNo, UserName{});
                    order.append(r.krtNo);
                }
                if (r.ad.isEmpty())
                    return true;
                if (n->name.isEmpty())
                    n->name = r.ad;
                else if (r.ad != n->name && !n->others.contains(r.ad))
                    n->others.append(r.ad);
                return true;
            },
            false);
        for (const QString &card : order) {
            const UserName &n = names_.value(card);
            if (!n.others.isEmpty())
                counts.differingNames.append({card, n.name, n.others});
        }
        return read;
    }

    // Each row goes with its own values or not at all: nothing of another row is reused.
    void sendRow(TerminalSession &t, const PersonelRecord &r, SendCounts &counts, std::vector<PersonnelEntry> &listed)
    {
        const std::optional<int64_t> enroll = wholeNumber(r.krtNo, 99999999);
        const std::optional<int64_t> backup = wholeNumber(r.fNumber, 99);
        const std::optional<int64_t> privilege = wholeNumber(r.prvl, 255);
        if (!enroll || *enroll < 1 || !backup || !privilege) {
            ++counts.skipped;
            return;
        }
        std::vector<int32_t> buffer(enrollBufferSize, 0);
        std::optional<TemplateValues> values;
        int32_t password = 0;
        if (isFingerprintBackup(int32_t(*backup))) {
            if (r.pizi)
                values = templateFromText(*r.pizi);
            if (!values) {
                ++counts.skipped;
                return;
            }
            std::copy(values->begin(), values->end(), buffer.begin());
        } else if (r.sifreUnreadable) {
            ++counts.skipped;
            return;
        } else if (r.sifre) {
            const std::optional<uint32_t> pattern = secretPattern(*r.sifre);
            if (!pattern) {
                ++counts.skipped;
                return;
            }
            password = static_cast<int32_t>(*pattern);
        }
        const int32_t m = t.machine;
        const automation::Variant data(automation::IntArray{0, std::move(buffer)});
        if (!t.vordek.SetEnrollData(m, int32_t(*enroll), m, int32_t(*backup), int32_t(*privilege), data, password)) {
            if (counts.refusal.isEmpty())
                counts.refusal = QStringLiteral("Kart No %1: %2").arg(r.krtNo, failureReason(t.vordek));
            ++counts.refused;
            return;
        }
        ++counts.written;
        // Once per user, after its first row is written.
        UserName &name = names_[r.krtNo];
        if (!name.sent) {
            name.sent = true;
            if (!t.vordek.SetUserName(1, m, int32_t(*enroll), m, name.name))
                ++counts.nameFailed;
        }

        PersonnelEntry e = pcEntry(r.krtNo, r.durum, r.ad);
        e.terminalId = t.device.id;
        e.enrollNumber = int32_t(*enroll);
        e.backupNumber = int16_t(*backup);
        e.privilege = int16_t(*privilege);
        if (values) {
            if (const std::optional<int32_t> slot = s_.spool_.append(*values))
                e.templateSlot = *slot;
        } else {
            e.hasSecret = true;
            e.secret = static_cast<uint32_t>(password);
        }
        listed.push_back(std::move(e));
    }

    PersonnelSession &s_;
    PersonnelObserver &observer_;
    const QSet<QString> &cards_;
    QList<TerminalOutcome> &outcomes_;
    QHash<QString, UserName> names_; // by KRTNO, for the terminal being sent to
};

namespace {
// Busy from the start of a fetch, send or connection test to its end, however it ends.
struct BusyScope {
    bool &busy;
    explicit BusyScope(bool &b)
        : busy(b)
    {
        busy = true;
    }
    ~BusyScope() { busy = false; }
};
} // namespace

QList<TerminalOutcome> PersonnelSession::fetch(PersonnelObserver &observer, QString *pcError)
{
    BusyScope busy(busy_);
    listPcRows(pcError);
    QList<TerminalOutcome> outcomes;
    FetchWork work(*this, outcomes);
    return runOnTicked(observer, {LinkPolicy::KeepLastOpen, DeviceBracket::None}, work, &outcomes);
}

QList<TerminalOutcome> PersonnelSession::send(PersonnelObserver &observer, const QSet<QString> &cards)
{
    BusyScope busy(busy_);
    QList<TerminalOutcome> outcomes;
    SendWork work(*this, observer, cards, outcomes);
    return runOnTicked(observer, {LinkPolicy::KeepLastOpen, DeviceBracket::DisableAround}, work, &outcomes);
}

QList<TerminalOutcome> PersonnelSession::connectionTest(PersonnelObserver &observer)
{
    // Its status texts let window messages through too: a close waits for its end.
    BusyScope busy(busy_);
    TestWork work(listTexts());
    QList<TerminalOutcome> outcomes;
    return runOnTicked(observer, {LinkPolicy::KeepLastOpen, DeviceBracket::None}, work, &outcomes);
}

TerminalDeleteResult PersonnelSession::deleteOnTerminal(const std::function<bool()> &confirm)
{
    TerminalDeleteResult result;
    if (!current_ || !current_->cihazNo)
        return result;
    const CihazRecord device = *current_;
    const int32_t machine = *device.cihazNo;
    result.outcome = TerminalDeleteResult::Outcome::NotDisabled;
    const DisabledRun run = runDisabled(vordek_, machine, &device, [&] {
        if (confirm && !confirm()) {
            result.outcome = TerminalDeleteResult::Outcome::Declined;
            return;
        }
        result.outcome = TerminalDeleteResult::Outcome::Done;
        QList<int> removed;
        for (int row : cihaz_.checkedRows()) {
            const PersonnelEntry &e = cihaz_.at(row);
            // Only what the entry is, where it is: an entry of another terminal (or one
            // whose enrollment was never read) names nothing on this one.
            if (e.terminalId != device.id) {
                ++result.otherTerminal;
                continue;
            }
            if (e.hasEnrollment() && vordek_.DeleteEnrollData(machine, e.enrollNumber, 0, e.backupNumber)) {
                removed.append(row);
                ++result.deleted;
            } else {
                ++result.failed;
            }
        }
        cihaz_.remove(removed);
    });
    result.leftDisabled = run == DisabledRun::LeftDisabled;
    return result;
}

} // namespace talvor
