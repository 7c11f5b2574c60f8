#include "talvor/ui/windowstyle.h"

#include "talvor/ui/olecolor.h"

#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace talvor::ui {

void setUpFixedWindow(QWidget &window, const QString &name, const QString &caption, int width, int height,
                      uint32_t background)
{
    window.setObjectName(name);
    window.setWindowTitle(caption);
    window.setFixedSize(width, height);
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, oleColor(background));
    window.setPalette(pal);
}

void centreOnScreen(QWidget &window)
{
    if (const QScreen *s = window.screen()) {
        QRect frame(QPoint(0, 0), window.size());
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace talvor::ui
