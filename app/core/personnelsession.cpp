/*
 * Keeps the terminal list, the PC list and the list of entries read from terminals in step with
 * the database and the runner's reports. load names the terminals; runOnTicked carries one piece
 * of work through the ticked ones while ListObserver copies the runner's reports into the list and
 * the outcomes. Where storeOnPc, deleteOnPc and saveEdit touch the database, they do it before
 * they change a list, so a failed write does not show as done.
 */
#include "talvor/personnelsession.h"

#include "talvor/database.h"

#include <vordek/vordek.h>

#include <QHash>
#include <QLocale>

#include <cmath>

namespace talvor {

namespace {

// The runner's reports, turned into List1 texts and the window's repaints.
class ListObserver : public TerminalObserver {
public:
    // Everything is held by reference, so the rows and outcomes must outlive the run; runOnTicked
    // has them ready before it builds this.
    ListObserver(TerminalList &terminals, const QList<int> &rows, PersonnelObserver &observer,
                 QList<TerminalOutcome> &outcomes)
        : terminals_(terminals),
          rows_(rows),
          observer_(observer),
          outcomes_(outcomes)
    {}
    void started(int row, int) override
    {
        // The runner counts only ticked terminals, so its row is translated: with entries 2 and 5
        // ticked, runner row 1 is entry 5.
        const int entry = rows_.at(row);
        terminals_.reduceToName(entry);
        outcomes_[row].name = terminals_.name(entry);
    }
    void rowStatus(int row, const QString &text) override
    {
        terminals_.appendStatus(rows_.at(row), text);
        outcomes_[row].status += text;
    }
    void finished(const TerminalReport &report) override
    {
        outcomes_[report.row].reach = report.reach;
        outcomes_[report.row].leftDisabled = report.leftDisabled;
        outcomes_[report.row].enableReason = report.enableReason;
        // Called last, so the observer gets an outcome whose reach and disabled state are already
        // filled in.
        observer_.terminalFinished(outcomes_.at(report.row));
    }
    void progress(int, uint32_t done, uint32_t total) override { observer_.progress(done, total); }
    void processEvents() override { observer_.processEvents(); }

private:
    TerminalList &terminals_;
    const QList<int> &rows_;
    PersonnelObserver &observer_;
    QList<TerminalOutcome> &outcomes_;
};

} // namespace

// Reads the text in C notation, then in Turkish, rounds it and checks the range. Empty text leaves
// ok false and fails with the same message as text neither notation can read.
Result<QString> editedCardNumber(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    double value = t.isEmpty() ? 0 : QLocale::c().toDouble(t, &ok);
    if (!t.isEmpty() && !ok)
        value = QLocale(QLocale::Turkish, QLocale::Turkey).toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        return Failure(QStringLiteral("KartNumarası Boş Bırakılamaz..."));
    // Rounded as the dialog has always rounded: halves to the even neighbour.
    const double whole = std::nearbyint(value);
    // Checked after rounding: 99999.4 becomes 99999 and passes, 99999.5 becomes 100000 and fails,
    // -0.5 becomes zero and passes.
    if (whole < 0 || whole > 99999)
        return Failure(QStringLiteral("Kart Numarası 0 İle 99999 Arasında Olmalıdır..."));
    return cardNumberText(int64_t(whole));
}

RowTexts PersonnelSession::listTexts()
{
    RowTexts texts;
    texts.connected = u'_' + connectedText() + u' ';
    texts.notConnected = u'_' + notConnectedText();
    texts.notDisabled = QStringLiteral("_İşlem Başarısız");
    // Network rows end with a blank, as the window has always written them.
    texts.networkBlank = true;
    texts.busy = u'_' + busyText();
    texts.leftDisabled = u'_' + leftDisabledText();
    texts.appends = true;
    return texts;
}

PersonnelSession::PersonnelSession(Database &db, vordek::VORDEK &vordek)
    : db_(db),
      vordek_(vordek)
{}

Result<> PersonnelSession::load()
{
    const Result<QList<CihazRecord>> rows = db_.allDevices();
    QStringList names;
    for (const CihazRecord &r : rows.valueOr({}))
        names.append(r.cihazAd);
    // After a failed read this sets an empty list, so no names from an earlier load stay on show.
    terminals_.setNames(names);
    if (!rows)
        return Failure(rows.error());
    return Ok;
}

// The fetch, send and connection test run with KeepLastOpen, so closing the link is a separate
// step.
void PersonnelSession::closeLink() { vordek_.CloseCommPort(); }

QSet<QString> PersonnelSession::checkedPcCards() const
{
    // A set, because a card ticked on several rows counts once.
    QSet<QString> cards;
    for (int row : pc_.checkedRows())
        cards.insert(pc_.at(row).krtNo);
    return cards;
}

void PersonnelSession::listPcRows(QString *error)
{
    std::vector<PersonnelEntry> entries;
    // The rows of one user share one copy of the card number and of the name.
    QHash<QString, QString> shared;
    auto one = [&shared](const QString &text) { return *shared.insert(text, text); };
    const Result<> read = db_.forEachPersonnel(
        [&](const PersonelRecord &r) {
            if (!r.krtNo.isEmpty()) {
                const auto known = shared.constFind(r.krtNo);
                entries.push_back(pcEntry(known != shared.cend() ? *known : one(r.krtNo), r.durum,
                                          r.ad.isEmpty() ? QString() : one(r.ad)));
            }
            return true;
        },
        false);
    // Rows read before a failure are still listed, added to whatever pc_ already holds.
    pc_.append(std::move(entries));
    if (!read && error)
        *error = read.error().message;
}

QList<TerminalOutcome> PersonnelSession::runOnTicked(PersonnelObserver &observer, RunnerPolicy policy,
                                                     TerminalWork &work, QList<TerminalOutcome> *outcomes)
{
    const QList<int> rows = terminals_.checkedRows();
    // Sized in place before the run: the observer and the work index this same list by runner row.
    outcomes->resize(rows.size());
    ListObserver listObserver(terminals_, rows, observer, *outcomes);
    TerminalRunner runner(vordek_, listObserver, policy);
    runner.run(
        int(rows.size()),
        [&](int row) {
            // Stays set after the run, and deleteOnTerminal works on it. A failed lookup leaves it
            // empty, and that delete then does nothing.
            current_ = db_.deviceByName(terminals_.name(rows.at(row))).valueOr(std::nullopt);
            return current_;
        },
        work);
    return *outcomes;
}

Result<int> PersonnelSession::storeOnPc()
{
    const QList<int> rows = cihaz_.checkedRows();
    std::vector<PersonnelEntry> stored;
    stored.reserve(std::size_t(rows.size()));
    // One transaction for all ticked rows: each early return below comes before the commit and
    // leaves pc_ untouched.
    PersonnelWriter writer(db_);
    if (Result<> begun = writer.begun(); !begun)
        return Failure(begun.error());
    for (int row : rows) {
        const PersonnelEntry &e = cihaz_.at(row);
        PersonelRecord r;
        r.krtNo = e.krtNo;
        r.ad = e.ad;
        r.durum = e.durum;
        // An entry without an enrollment is stored with its card number, name and status alone.
        if (e.hasEnrollment()) {
            r.fNumber = twoDigitText(e.backupNumber);
            r.prvl = twoDigitText(e.privilege);
            if (e.hasSecret) {
                r.sifre = secretText(e.secret);
            } else if (isFingerprintBackup(e.backupNumber)) {
                // The entry carries only a slot number; the template itself is read back from the
                // spool.
                const std::optional<TemplateValues> values = spool_.read(e.templateSlot);
                if (!values)
                    return Failure(QStringLiteral("%1 Numaralı Kaydın Parmak İzi Şablonu Okunamadı; Hiçbir Kayıt "
                                                  "Aktarılmadı.")
                                       .arg(e.krtNo));
                r.pizi = templateText(*values);
            }
        }
        if (Result<> written = writer.replace(r); !written)
            return Failure(written.error());
        stored.push_back(pcEntry(r.krtNo, r.durum, r.ad));
    }
    if (Result<> committed = writer.commit(); !committed)
        return Failure(committed.error());
    const int count = int(stored.size());
    pc_.append(std::move(stored));
    return count;
}

PcDeleteResult PersonnelSession::deleteOnPc()
{
    PcDeleteResult result;
    // Collected first and removed after the loop, so the row numbers stay valid while it runs. A
    // failure ends the loop, but rows already deleted still leave the list.
    QList<int> removed;
    for (int row : pc_.checkedRows()) {
        if (const Result<> deleted = db_.deletePersonnel(pc_.at(row).krtNo); !deleted) {
            result.error = deleted.error().message;
            break;
        }
        removed.append(row);
    }
    pc_.remove(removed);
    result.removed = int(removed.size());
    return result;
}

Result<> PersonnelSession::saveEdit(int list, int row, const QString &oldKrtNo, const QString &krtNo,
                                    const QString &durum, const QString &ad)
{
    // List 1 is the terminal entries; any other value means the PC list, the only one whose edit
    // is written to the database.
    PersonnelList &model = list == 1 ? cihaz_ : pc_;
    if (row < 0 || row >= model.size())
        return Failure(QStringLiteral("Düzenlenen Kayıt Listede Bulunamadı."));
    PersonnelEntry e = model.at(row);
    if (list != 1) {
        if (Result<> updated = db_.updatePersonnel(oldKrtNo, krtNo, durum, ad); !updated)
            return Failure(updated.error());
    }
    // The enrollment behind a terminal entry stays with it; only the text changes layout.
    e.layout = EntryLayout::Pc;
    // enrollNumber is left alone, so deleteOnTerminal still deletes under the number the terminal
    // gave, while storeOnPc stores the edited one.
    e.krtNo = krtNo;
    e.durum = durum;
    e.ad = ad;
    model.replace(row, std::move(e));
    return Ok;
}

} // namespace talvor
