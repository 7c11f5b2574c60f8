#pragma once
// Opens the windows the main window leads to, each modally; the call returns when the
// window has closed. Implemented as those windows arrive; tests record the calls.
#include "talvor/records.h"

class QWidget;

namespace talvor::ui {

class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    // Device definitions window (TANIMLA).
    virtual void openDeviceDefinitions(QWidget *parent) = 0;
    // Eight-bell window for the selected terminal; it prepares and opens its own link
    // from the row and is shown also when that fails.
    virtual void openEightBell(QWidget *parent, const CihazRecord &row) = 0;
    // Personnel window (PERISLEM); it takes nothing from the main window.
    virtual void openPersonnel(QWidget *parent) = 0;
    // Device settings window (AYARLAR) for the terminal of this name.
    virtual void openDeviceSettings(QWidget *parent, const QString &cihazAd) = 0;
};

// Until the windows exist: every call does nothing.
class NullWindowFactory : public WindowFactory {
public:
    void openDeviceDefinitions(QWidget *) override {}
    void openEightBell(QWidget *, const CihazRecord &) override {}
    void openPersonnel(QWidget *) override {}
    void openDeviceSettings(QWidget *, const QString &) override {}
};

} // namespace talvor::ui
