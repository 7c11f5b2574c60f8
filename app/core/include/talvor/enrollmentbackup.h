#pragma once
// A terminal's enrollments as a whole: its user list (read once, shared with the personnel
// fetch), the list with the users' names, every enrollment into an enroll-data file and
// such a file back onto a terminal. Each terminal step runs on TerminalRunner with
// LinkPolicy::CloseAfterEach; the caller's observer sees the statuses and the progress,
// and the calls hand back what a front end prints or shows.
#include "talvor/records.h"
#include "talvor/result.h"
#include "talvor/terminalrunner.h"

#include <automation/variant.h>

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vordek {
class VORDEK;
}

namespace talvor {

// One record of a terminal's user list.
struct ListedUser {
    int32_t enroll = 0;
    int32_t eMachine = 0;
    int32_t backup = 0;
    int32_t privilege = 0;
    int32_t enable = 0;
};

// The user list of a reached terminal, whole and in its order. The reason on failure
// names the control's last error.
Result<std::vector<ListedUser>> readUserList(vordek::VORDEK &control, int32_t machine);

// A user's name on the same open link, without the blanks that pad the terminal's name
// field; nullopt when the terminal would not give it.
[[nodiscard]] std::optional<QString> readUserName(vordek::VORDEK &control, int32_t machine, int32_t enroll);

// The user list with each user's name (empty where none could be read).
struct NamedUser {
    ListedUser user;
    QString name;
};
struct UserListing {
    std::vector<NamedUser> users;
    int unnamed = 0;       // users whose name could not be read
    int32_t nameError = 0; // the control's last error after the first such read
};

// Reads the list without disabling the terminal. Failure: not reached (the runner's
// status), or the list could not be read.
Result<UserListing> listUsers(vordek::VORDEK &control, const CihazRecord &device, TerminalObserver &observer);

// What a backup or restore tells as it goes.
class EnrollmentObserver : public TerminalObserver {
public:
    // One enrollment or name was refused; the work goes on with the next.
    virtual void refused(const QString & /*text*/) {}
};

struct BackupCounts {
    int stored = 0;  // enrollments in the store
    int refused = 0; // read or store refused: not in the file
    int named = 0;   // users stored with a name
};

// Every enrollment of the terminal with its user's name into the control's enroll-data
// store (UsbEnrollDataStart first), the terminal left enabled. Failure, with nothing worth
// saving: not reached, the list unread, more templates than a file holds, or the link lost.
Result<BackupCounts> backupEnrollments(vordek::VORDEK &control, const CihazRecord &device,
                                       EnrollmentObserver &observer);

// The store into the file; a failed write leaves an earlier file as it was.
Result<> saveEnrollmentFile(vordek::VORDEK &control, const QString &path);

// An enrollment of an enroll-data file with what goes with it.
struct StoredEnrollment {
    int32_t enroll = 0;
    int32_t backup = 0;
    int32_t privilege = 0;
    automation::Variant data;
    int32_t password = 0;
    QString name;
};

// The whole file, read before any terminal is touched. The code of a file that could not
// be opened is its errno.
Result<QList<StoredEnrollment>> readEnrollmentFile(vordek::VORDEK &control, const QString &path);

struct RestoreCounts {
    int written = 0;
    int refused = 0;
    int namesWritten = 0;
    int namesRefused = 0;
    qsizetype untried = 0; // left when the link was lost
    QString linkLost;      // why the rest was not tried (empty: all were)
    QString leftDisabled;  // why the terminal could not be enabled again (empty: it was)
    bool complete() const { return refused == 0 && namesRefused == 0 && untried == 0 && leftDisabled.isEmpty(); }
};

// The enrollments onto the terminal, disabled meanwhile; each user's name goes with its
// first enrollment the terminal takes. Failure: not reached or not disabled.
Result<RestoreCounts> restoreEnrollments(vordek::VORDEK &control, const CihazRecord &device,
                                         const QList<StoredEnrollment> &items, EnrollmentObserver &observer);

} // namespace talvor
