#pragma once
// The control as windows place it (hidden), its placeholder drawing, About box and
// property page. The operations live in VORDEK, which needs no display.
#include "vordek/vordek.h"
#include "vordek/vordek_widgets_export.h"

#include <QWidget>

class QDialog;
class QPainter;

namespace vordek {

// White fill and the ellipse inscribed in `rect`.
VORDEK_WIDGETS_EXPORT void paintPlaceholder(QPainter &painter, const QRect &rect);

// The control's icon, drawn rather than loaded so the library carries no image files.
QPixmap controlIcon();

// "About VORDEK Control": icon, "VORDEK Control, Version 2.0" and "OK". Not yet shown;
// the caller owns it.
VORDEK_WIDGETS_EXPORT QDialog *createAboutBox(QWidget *parent = nullptr);

// Shows the About box modally when a widget application runs; the hook that
// VORDEK::AboutBox calls.
VORDEK_WIDGETS_EXPORT void showAboutBox();

// Installs showAboutBox as that hook. Done when this library is loaded; a host that
// removed the hook can put it back.
VORDEK_WIDGETS_EXPORT void installAboutBox();

// The one property page, caption "General", with no controls.
VORDEK_WIDGETS_EXPORT QWidget *createPropertyPage(QWidget *parent = nullptr);

class VORDEK_WIDGETS_EXPORT VordekWidget : public QWidget {
    Q_OBJECT
public:
    explicit VordekWidget(QWidget *parent = nullptr);

    VORDEK &control() { return control_; }
    const VORDEK &control() const { return control_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VORDEK control_;
};

} // namespace vordek
