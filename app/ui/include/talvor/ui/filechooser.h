#pragma once
// The file-open dialog of the windows, behind an interface so tests answer it.
#include <QString>

class QWidget;

namespace talvor::ui {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // filter in Qt form ("Veri Aktarım Dosyası (*.txt)"). Returns the chosen path, or an
    // empty text when the operator cancelled. startPath: a file or directory to start in.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                                 const QString &startPath) = 0;
};

// The real one: a modal QFileDialog. A name that does not exist yet is accepted, since
// the log file is created by the first transfer.
class DialogFileChooser : public FileChooser {
public:
    QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &startPath) override;
};

} // namespace talvor::ui
