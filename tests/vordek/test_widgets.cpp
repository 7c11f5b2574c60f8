/*
 * Checks the widgets by rendering them to images and reading single pixels, or by finding child
 * widgets through their object names. Each test builds its own objects and shares no state, but Qt
 * needs a QApplication to exist before any widget is constructed.
 */
#include "vordek/vordekwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

TEST(Widgets, PlaceholderIsWhiteWithAnInscribedEllipse)
{
    // Red makes unpainted areas show up: a corner or centre left alone would fail the white
    // checks. In 60x40, the inscribed ellipse touches the edges at (30, 0) and (0, 20).
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    vordek::paintPlaceholder(painter, image.rect());
    painter.end();
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));   // corner: filled, outside the ellipse
    EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::white)); // centre: filled, inside
    EXPECT_NE(image.pixelColor(30, 0), QColor(Qt::white));  // top of the ellipse
    EXPECT_NE(image.pixelColor(0, 20), QColor(Qt::white));  // left of the ellipse

    // grab() renders the widget without showing it, so this covers its own painting.
    vordek::VordekWidget widget;
    widget.resize(60, 40);
    QImage grabbed = widget.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_NE(grabbed.pixelColor(30, 0), QColor(Qt::white));
}

TEST(Widgets, AboutBoxShowsTitleIconVersionAndOk)
{
    // The unique_ptr deletes the box and its children even when an ASSERT returns early. Using
    // show() instead of exec() avoids blocking, so click() can close the box synchronously.
    std::unique_ptr<QDialog> box(vordek::createAboutBox());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About VORDEK Control"));
    EXPECT_TRUE(box->isModal());
    auto *version = box->findChild<QLabel *>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("VORDEK Control, Version 2.0"));
    auto *icon = box->findChild<QLabel *>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto *ok = box->findChild<QPushButton *>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    box->show();
    ok->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_FALSE(box->isVisible());
}

TEST(Widgets, PropertyPageIsGeneralAndEmpty)
{
    // findChildren searches recursively, so a nested widget would fail this too.
    std::unique_ptr<QWidget> page(vordek::createPropertyPage());
    EXPECT_EQ(page->windowTitle(), QStringLiteral("General"));
    EXPECT_TRUE(page->findChildren<QWidget *>().isEmpty());
}
