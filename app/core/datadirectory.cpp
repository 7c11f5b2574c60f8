#include "talvor/datadirectory.h"

#include "talvor/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

QString defaultDataDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/talvor");
}

QString resolveDataDirectory(const QString &givenDir, const QString &executableDir)
{
    if (!givenDir.isEmpty())
        return QDir(givenDir).absolutePath();
    if (!executableDir.isEmpty()
        && QFileInfo(QDir(executableDir).filePath(QString::fromLatin1(databaseFileName))).isFile())
        return QDir(executableDir).absolutePath();
    return defaultDataDirectory();
}

Result<> makeDataDirectory(const QString &dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    const QByteArray native = QFile::encodeName(clean);
    const auto failed = [&](int err) -> Result<> {
        return Failure(QStringLiteral("Veri dizini oluşturulamadı: %1: %2").arg(clean, systemErrorText(err)), err);
    };
    // Whether the name is a directory now, as the last step.
    const auto isDirectory = [&]() -> Result<> {
        struct stat now {};
        if (::stat(native.constData(), &now) != 0)
            return failed(errno);
        return S_ISDIR(now.st_mode) ? Result<>(Ok) : failed(ENOTDIR);
    };
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        // The per-user location is ours alone; a directory the operator named, or a
        // link to one, keeps the modes the operator gave it.
        if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0
            && clean == QDir::cleanPath(defaultDataDirectory()))
            ::chmod(native.constData(), 0700);
        return isDirectory();
    }
    // Every missing part is made for the owner only, whatever the umask says.
    qsizetype slash = 0;
    while (slash >= 0) {
        slash = native.indexOf('/', slash + 1);
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), 0700) == 0)
            ::chmod(part.constData(), 0700);
        else if (errno != EEXIST)
            return failed(errno);
    }
    return isDirectory();
}

} // namespace talvor
