#pragma once
// A file chooser that answers every question as a cancelled dialog would: for the windows
// that need one but whose test opens no file.
#include "talvor/ui/filechooser.h"

#include <QString>

namespace testsupport {

class NoFiles : public talvor::ui::FileChooser {
public:
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
};

} // namespace testsupport
