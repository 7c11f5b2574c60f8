#include "talvor/datadirectory.h"

#include <QDir>
#include <QFileInfo>

namespace talvor {

QString resolveDataDirectory(const QString &givenDir, const QString &executableDir)
{
    if (!givenDir.isEmpty())
        return QDir(givenDir).absolutePath();
    if (!executableDir.isEmpty()
        && QFileInfo(QDir(executableDir).filePath(QString::fromLatin1(databaseFileName))).isFile())
        return QDir(executableDir).absolutePath();
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/talvor");
}

} // namespace talvor
