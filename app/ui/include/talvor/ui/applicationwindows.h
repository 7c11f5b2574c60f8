#pragma once
// The application's window factory: opens each window modally on the shared database.
// Windows that do not exist yet open nothing.
#include "talvor/ui/windowfactory.h"

namespace talvor {
class Database;
}

namespace talvor::ui {

class FileChooser;
class Prompter;

class ApplicationWindows : public WindowFactory {
public:
    // The collaborators stay owned by the caller and must outlive the factory.
    ApplicationWindows(Database &db, Prompter &prompter, FileChooser &files);

    void openDeviceDefinitions(QWidget *parent) override;
    void openEightBell(QWidget *parent, const CihazRecord &row) override;
    void openPersonnel(QWidget *parent) override;
    void openDeviceSettings(QWidget *parent, const QString &cihazAd) override;

private:
    Database &db_;
    Prompter &prompter_;
    FileChooser &files_;
};

} // namespace talvor::ui
