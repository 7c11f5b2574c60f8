#pragma once
// A window factory that writes down which window was asked for instead of opening it;
// `during` runs while the "modal" device definitions window is open.
#include "talvor/ui/windowfactory.h"

#include <QStringList>

#include <functional>

namespace testsupport {

class RecordingFactory : public talvor::ui::WindowFactory {
public:
    void openDeviceDefinitions(QWidget *) override
    {
        log << "TANIMLA";
        if (during)
            during();
    }
    void openEightBell(QWidget *, const talvor::CihazRecord &row) override { log << "ZIL:" + row.cihazAd; }
    void openPersonnel(QWidget *) override { log << "PERISLEM"; }
    void openDeviceSettings(QWidget *, const QString &name) override { log << "AYARLAR:" + name; }
    QStringList log;
    std::function<void()> during;
};

} // namespace testsupport
