#include "talvor/ui/identity.h"

#include <QFont>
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

// The windows ask for "MS Sans Serif" and "Times New Roman", which a Debian machine lacks;
// fontconfig's stand-in for the first (DejaVu Sans) is so wide that captions wrap.
// Liberation Serif (fonts-liberation2) has Times New Roman's metrics, Liberation Sans
// Arial's, close to MS Sans Serif's. Qt takes a substitute only when the family itself is
// missing, and only in this program, so the machine's other programs and a PC that has the
// real fonts are left as they are.
void useMetricCompatibleFonts()
{
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
}

} // namespace talvor::ui
