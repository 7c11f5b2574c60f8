#pragma once
// What the personnel window does, without the window: its three lists, the fetch from
// terminals, store on the PC, send to terminals, both deletes, the connection test and
// the edit's save. The window and talvor-cli both run these; questions and progress go
// to a PersonnelObserver.
//
// Terminal work runs on TerminalRunner with LinkPolicy::KeepLastOpen: the last terminal's
// link stays open, and delete on the terminal works on it.
#include "talvor/personnel.h"
#include "talvor/personnellist.h"
#include "talvor/records.h"
#include "talvor/result.h"
#include "talvor/terminalrunner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vordek {
class VORDEK;
}

namespace talvor {

class Database;

// A user whose rows carry different names: the one the terminal got, and the others.
struct NameChoice {
    QString krtNo;
    QString sent;       // the first that is not empty, in table order
    QStringList others; // in table order
};

// How the rows of one terminal went in a send.
struct SendCounts {
    int written = 0;                  // SetEnrollData took the row
    int skipped = 0;                  // the row could not be sent (no template of 355 values, no backup number, ...)
    int refused = 0;                  // the terminal refused the row
    int nameFailed = 0;               // users written whose name was not
    QString refusal;                  // why the terminal refused the first row it refused (connection.h's words)
    QList<NameChoice> differingNames; // not a failure: what the operator should know
    bool complete() const { return skipped == 0 && refused == 0 && nameFailed == 0; }
};

// One terminal of a fetch, send or connection test.
struct TerminalOutcome {
    QString name;
    TerminalReach reach = TerminalReach::NoRow;
    QString status;            // what the List1 entry received
    int enrollments = 0;       // fetch: enrollments read
    int unread = 0;            // fetch: enrollments whose data could not be read
    bool confirmed = true;     // send: the question was answered Yes
    SendCounts sent;           // send
    QString error;             // fetch: why its rows could not be stored (nothing was)
    bool leftDisabled = false; // send: the terminal could not be enabled again; why
    QString enableReason;
};

class PersonnelObserver {
public:
    virtual ~PersonnelObserver() = default;
    // Lets pending window messages run so the lists and Bar1 repaint.
    virtual void processEvents() {}
    // Fetch: done of the terminal's total enrollments listed; send: of the rows to
    // send (Bar1).
    virtual void progress(uint32_t /*done*/, uint32_t /*total*/) {}
    // Send, once per terminal that connected and was disabled: Yes goes on.
    virtual bool confirmSend(const CihazRecord & /*device*/) { return true; }
    // Send: the terminal's rows are done (only after a Yes).
    virtual void sendFinished(const CihazRecord & /*device*/, const SendCounts & /*counts*/) {}
    virtual void terminalFinished(const TerminalOutcome & /*outcome*/) {}
};

struct TerminalDeleteResult {
    enum class Outcome { NoTerminal, NotDisabled, Declined, Done };
    Outcome outcome = Outcome::NoTerminal;
    int deleted = 0;
    int failed = 0;            // of the current terminal, but the terminal did not delete it
    int otherTerminal = 0;     // from another terminal, or from the PC: left listed
    bool leftDisabled = false; // the terminal could not be enabled again afterwards
};

struct PcDeleteResult {
    int removed = 0;
    QString error; // the entries whose rows were deleted are gone; the rest stay
};

// The card number the edit dialog stores: the box's text as a number (rounded to the
// nearest whole number, halves to the even one) within 0..99999, zero-padded to five
// digits. Otherwise fails with the refusal text.
[[nodiscard]] Result<QString> editedCardNumber(const QString &text);

class PersonnelSession {
public:
    // The collaborators stay owned by the caller and must outlive the session.
    PersonnelSession(Database &db, vordek::VORDEK &vordek);

    TerminalList &terminals() { return terminals_; }
    PersonnelList &cihaz() { return cihaz_; }
    PersonnelList &pc() { return pc_; }
    const TemplateSpool &spool() const { return spool_; }

    // Fills List1 with every terminal's name (S2, table order). A failure on a read error.
    Result<> load();

    // The fetch after its question: the PERSONEL rows into `pc`, then every ticked
    // terminal's enrollments (with the users' names) into PERSONEL and `cihaz`.
    // pcError: why `pc` could not be filled (the terminals are read all the same).
    QList<TerminalOutcome> fetch(PersonnelObserver &observer, QString *pcError = nullptr);
    // The stored rows of these cards (KRTNO texts) to every ticked terminal, each
    // user's name once: the first of its rows' names that is not empty.
    QList<TerminalOutcome> send(PersonnelObserver &observer, const QSet<QString> &cards);
    // KRTNO of every ticked `pc` entry.
    QSet<QString> checkedPcCards() const;
    QList<TerminalOutcome> connectionTest(PersonnelObserver &observer);

    // The ticked `cihaz` entries into PERSONEL (replacing by KRTNO and FNUMBER) and `pc`:
    // how many were stored, or why none was.
    [[nodiscard]] Result<int> storeOnPc();
    // The ticked `cihaz` entries that are enrollments of the current terminal, deleted
    // there (confirm asks the question once the terminal is disabled).
    TerminalDeleteResult deleteOnTerminal(const std::function<bool()> &confirm);
    // The PERSONEL rows of every ticked `pc` entry's card (S11) and those entries.
    PcDeleteResult deleteOnPc();

    // The edit dialog's save on `cihaz` (list 1) or `pc` (list 2): the entry at `row`
    // takes the PC layout with this card number, status and name; for `pc` the
    // PERSONEL rows of oldKrtNo change too (S12). A failure changed nothing.
    [[nodiscard]] Result<> saveEdit(int list, int row, const QString &oldKrtNo, const QString &krtNo,
                                    const QString &durum, const QString &ad);

    // The terminal the last terminal step looked up (nullopt: none yet, or not found).
    const std::optional<CihazRecord> &currentTerminal() const { return current_; }
    // A fetch, send or connection test is running (it lets window messages through
    // meanwhile).
    bool isBusy() const { return busy_; }
    // Closes the link the last terminal step left open (the window's unload).
    void closeLink();

private:
    // The List1 texts of the steps on terminals: "_Bağlantı Kuruldu ", "_Bağlantı
    // Kurulamadı" (a blank after it on network rows), "_İşlem Başarısız".
    static RowTexts listTexts();
    QList<TerminalOutcome> runOnTicked(PersonnelObserver &observer, RunnerPolicy policy, TerminalWork &work,
                                       QList<TerminalOutcome> *outcomes);
    void listPcRows(QString *error);

    Database &db_;
    vordek::VORDEK &vordek_;
    TerminalList terminals_;
    PersonnelList cihaz_;
    PersonnelList pc_;
    TemplateSpool spool_;
    std::optional<CihazRecord> current_;
    bool busy_ = false;

    friend class FetchWork;
    friend class SendWork;
};

} // namespace talvor
