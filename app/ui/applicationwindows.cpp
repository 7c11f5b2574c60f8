/*
 * Opens each secondary window as a local object, fills in what it needs and hands it to
 * runModal(), so the window is destroyed when the method returns.
 */
#include "talvor/ui/applicationwindows.h"

#include "talvor/ui/ayarlar.h"
#include "talvor/ui/frmbellinfo.h"
#include "talvor/ui/perislem.h"
#include "talvor/ui/tanimla.h"
#include "talvor/ui/windowstyle.h"
#include "talvor/ui/zilayar.h"

#include <QLineEdit>

namespace talvor::ui {

ApplicationWindows::ApplicationWindows(Database &db, Prompter &prompter, FileChooser &files)
    : db_(db),
      prompter_(prompter),
      files_(files)
{}

void ApplicationWindows::openDeviceDefinitions(QWidget *parent)
{
    TANIMLA window(db_, prompter_, files_, *this, parent);
    // The weekly bell window is made inside this callback, with the widget that asked for it as
    // its parent.
    window.setWeeklyBellOpener([this](QWidget *opener) {
        ZILAYAR bells(db_, prompter_, opener);
        runModal(bells);
    });
    runModal(window);
}

void ApplicationWindows::openEightBell(QWidget *parent, const CihazRecord &row)
{
    frmBellInfo window(parent);
    window.prepare(row);
    runModal(window);
}

void ApplicationWindows::openPersonnel(QWidget *parent)
{
    PERISLEM window(db_, prompter_, parent);
    runModal(window);
}

void ApplicationWindows::openDeviceSettings(QWidget *parent, const QString &cihazAd)
{
    AYARLAR window(db_, prompter_, parent);
    // The name must be in Text1 before the window runs, because its connectOnce() looks the device
    // up by it.
    window.Text1->setText(cihazAd);
    runModal(window);
}

} // namespace talvor::ui
