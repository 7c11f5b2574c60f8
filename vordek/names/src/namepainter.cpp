// Draws the characters of a name that have no glyph of their own in the terminal's table.
// Two fonts from ordinary Debian packages, asked for by family and never merged with
// others, so what a terminal shows does not depend on what else is installed:
//  - wide: GNU Unifont (fonts-unifont), every character of the basic plane, Turkish and
//    CJK alike; at 12 pixels its half-width glyphs are exactly 6 columns and its
//    full-width ones 12, which is the cell a character gets per byte it takes;
//  - narrow: DejaVu Sans Mono (fonts-dejavu-core) at 9 pixels, for the ASCII characters
//    that reach the drawing at all (control characters; the printable ones are overlaid).
#include "vordek/namepainter.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

constexpr char kWideFamily[] = "Unifont";
constexpr int kWidePixels = 12;
constexpr char kNarrowFamily[] = "DejaVu Sans Mono";
constexpr int kNarrowPixels = 9;

QFont nameFont(const char *family, int pixels)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setWeight(QFont::Normal);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    return f;
}

void warnOnce(bool &warned, const QString &text)
{
    if (warned)
        return;
    warned = true;
    std::fprintf(stderr, "VORDEK: %s\n", text.toLocal8Bit().constData());
}

bool haveFamily(const QFont &font, const char *family)
{
    return QFontInfo(font).family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" Q_DECL_EXPORT bool vordek_names_paint(const vordek::NameCell *cells, int count, uint8_t *mask)
{
    static bool warnedApp = false, warnedFont = false;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        warnOnce(warnedApp, QStringLiteral("Türkçe ve diğer ASCII dışı harfler çizilemiyor: uygulama bir "
                                           "QGuiApplication değil (vordek::createApplicationForNames)"));
        return false;
    }
    const QFont wide = nameFont(kWideFamily, kWidePixels);
    const QFont narrow = nameFont(kNarrowFamily, kNarrowPixels);
    if (!haveFamily(wide, kWideFamily) || !haveFamily(narrow, kNarrowFamily)) {
        warnOnce(warnedFont, QStringLiteral("ad yazı tipleri bulunamadı (\"%1\" fonts-unifont, \"%2\" "
                                            "fonts-dejavu-core); ASCII dışı harfler çizilmedi")
                                 .arg(QLatin1String(kWideFamily), QLatin1String(kNarrowFamily)));
        return false;
    }

    QImage image(vordek::kNameSurfaceWidth, vordek::kNameSurfaceHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setPen(QColor(255, 0, 0));
        for (int i = 0; i < count; ++i) {
            const vordek::NameCell &cell = cells[i];
            const QFont &font = cell.wide ? wide : narrow;
            p.setFont(font);
            p.setClipRect(cell.x, 0, cell.width, vordek::kNameSurfaceHeight);
            // The character's top at row 0, as the terminal's layout expects.
            p.drawText(QPoint(cell.x, QFontMetrics(font).ascent()), QString::fromUtf16(cell.text, cell.length));
        }
    }
    const QRgb red = qRgb(255, 0, 0);
    for (int y = 0; y < vordek::kNameSurfaceHeight; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < vordek::kNameSurfaceWidth; ++x)
            mask[y * vordek::kNameSurfaceWidth + x] = (line[x] & 0xFFFFFFu) == (red & 0xFFFFFFu) ? 1 : 0;
    }
    return true;
}

extern "C" Q_DECL_EXPORT void *vordek_names_create_application(int *argc, char **argv)
{
    return static_cast<QCoreApplication *>(new QGuiApplication(*argc, argv));
}
