/*
 * Asks the user for one file in a modal dialog and returns its path, or a null string on cancel.
 */
#include "talvor/ui/filechooser.h"

#include <QFileDialog>
#include <QFileInfo>

namespace talvor::ui {

QString DialogFileChooser::openFileName(QWidget *parent, const QString &title, const QString &filter,
                                        const QString &startPath)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist, so callers must not take the file's
    // presence for granted.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!startPath.isEmpty()) {
        const QFileInfo start(startPath);
        if (start.isDir())
            dialog.setDirectory(start.absoluteFilePath());
        else if (start.dir().exists()) {
            // The file may be missing: for /data/old.txt it is enough that /data exists. Failing
            // that too, the dialog keeps its own start directory.
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace talvor::ui
