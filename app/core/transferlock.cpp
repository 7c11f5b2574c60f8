#include "talvor/transferlock.h"

#include "talvor/fileio.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace talvor {

TransferLock::TransferLock(const QString &dataDirectory)
{
    if (dataDirectory.isEmpty()) {
        error_ = ENOENT;
        return;
    }
    path_ = dataDirectory.endsWith(u'/') ? dataDirectory : dataDirectory + u'/';
    path_ += QLatin1String(transferLockFileName);
    // A link planted at the lock's name is not followed; the file holds nothing.
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    if (retryInterrupted([this] { return ::flock(fd_, LOCK_EX | LOCK_NB); }) == 0) {
        state_ = State::Held;
        return;
    }
    error_ = errno;
    state_ = error_ == EWOULDBLOCK ? State::Busy : State::Failed;
    ::close(fd_);
    fd_ = -1;
}

TransferLock::~TransferLock()
{
    // Closing the last descriptor releases the lock; the file stays for the next run.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace talvor
