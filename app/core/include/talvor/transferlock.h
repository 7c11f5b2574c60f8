#pragma once
// One log transfer at a time per data directory, across processes: the window and
// talvor-cli each hold an exclusive lock on a file in the data directory for the whole
// transfer. A second transfer meanwhile would write every record twice.
#include <QString>

namespace talvor {

inline constexpr const char *transferLockFileName = "transfer.lock";

class TransferLock {
public:
    enum class State {
        Held,   // this object holds the lock until it is destroyed
        Busy,   // another transfer holds it
        Failed, // the lock file could not be opened or locked; error() says why
    };

    // Tries once and does not wait.
    explicit TransferLock(const QString &dataDirectory);
    ~TransferLock();
    TransferLock(const TransferLock &) = delete;
    TransferLock &operator=(const TransferLock &) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    QString path() const { return path_; }
    int error() const { return error_; } // Failed: errno-style code

private:
    int fd_ = -1;
    State state_ = State::Failed;
    QString path_;
    int error_ = 0;
};

} // namespace talvor
