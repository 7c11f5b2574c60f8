/*
 * Draws the control as a white box with an ellipse and builds its About box and property page as
 * plain Qt widgets. The widget's paint event and the icon share one drawing routine, so a change
 * there alters both. Loading the library registers the About box function as a hook, and the
 * dialog itself is built only when that function runs.
 */
#include "vordek/vordekwidget.h"

#include "vordek/aboutbox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vordek {

void paintPlaceholder(QPainter &painter, const QRect &rect)
{
    // Save and restore give the caller back its own pen and brush.
    painter.save();
    painter.fillRect(rect, Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The one-pixel outline reaches one pixel past the size given, so 28x20 is drawn as 27x19 to
    // stay inside the rect.
    painter.drawEllipse(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

QPixmap controlIcon()
{
    QPixmap pixmap(32, 32);
    // A new pixmap starts with undefined pixels, and the placeholder covers only part of it: 2 +
    // 28 + 2 across, 6 + 20 + 6 down.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintPlaceholder(p, QRect(2, 6, 28, 20));
    p.setPen(Qt::darkBlue);
    p.drawText(QRect(2, 6, 28, 20), Qt::AlignCenter, QStringLiteral("V"));
    return pixmap;
}

QDialog *createAboutBox(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("AboutBox"));
    dialog->setWindowTitle(QStringLiteral("About VORDEK Control"));
    dialog->setModal(true);

    auto *icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(controlIcon());
    auto *text = new QLabel(QStringLiteral("VORDEK Control, Version 2.0"), dialog);
    text->setObjectName(QStringLiteral("version"));

    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);

    auto *row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    // Passing the dialog installs this layout on it; addLayout then makes the parentless row its
    // child, so deleting the dialog frees everything.
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    return dialog;
}

QWidget *createPropertyPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("VordekPropPage"));
    page->setWindowTitle(QStringLiteral("General"));
    return page;
}

void showAboutBox()
{
    // Without a widget application there is nothing to show on.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The dialog has no parent, so the unique_ptr deletes it once exec returns.
    std::unique_ptr<QDialog> dialog(createAboutBox());
    dialog->exec();
}

void installAboutBox() { setAboutBoxHook(&showAboutBox); }

namespace {
// Loading this library is what a window host does; that alone makes AboutBox work.
[[maybe_unused]] const bool aboutBoxInstalled = (installAboutBox(), true);
} // namespace

VordekWidget::VordekWidget(QWidget *parent)
    : QWidget(parent)
{}

void VordekWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPlaceholder(painter, rect());
}

} // namespace vordek
