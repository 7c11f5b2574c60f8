#include "talvor/ui/identity.h"

#include <QGuiApplication>
#include <QIcon>

namespace talvor::ui {

QString displayName() { return QStringLiteral("Talvor"); }

void setApplicationIdentity()
{
    QGuiApplication::setApplicationDisplayName(displayName());
    // Wayland and the task bars match windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvor"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/talvor/talvor.svg")));
}

} // namespace talvor::ui
