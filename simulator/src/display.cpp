/*
 * Turns the column bitmaps of displayed names into enlarged images and saves them as PNG files.
 * displayWriter returns a callback that holds its own copy of the directory, picks the file name
 * from the name shown and renders through displayImage. A later bitmap for the same user
 * overwrites the earlier file.
 */
#include "simulator/display.h"

#include <QDir>

#include <cstdio>

namespace talvor::sim {

namespace {
const QRgb kLit = qRgb(230, 245, 255);
const QRgb kDark = qRgb(16, 36, 58);
const QRgb kGrid = qRgb(28, 52, 80);
} // namespace

QImage displayImage(const QByteArray &bitmap)
{
    const int columns = int(bitmap.size() / 2);
    QImage image(columns * kDisplayScale, 16 * kDisplayScale, QImage::Format_RGB32);
    for (int c = 0; c < columns; ++c) {
        for (int row = 0; row < 16; ++row) {
            // The upper eight rows of all columns come first, then the lower eight, bit 0 topmost.
            // With 96 columns, row 10 of column 3 is bit 2 of byte 99.
            const auto byte = uint8_t(bitmap[(row < 8 ? 0 : columns) + c]);
            const bool lit = (byte >> (row % 8)) & 1;
            for (int dy = 0; dy < kDisplayScale; ++dy) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(row * kDisplayScale + dy));
                for (int dx = 0; dx < kDisplayScale; ++dx) {
                    // A thin grid keeps the pixels apart, and marks every sixth column.
                    const bool edge = dx == kDisplayScale - 1 || dy == kDisplayScale - 1;
                    line[c * kDisplayScale + dx] = lit ? (edge ? kDark : kLit) : (edge && c % 6 == 5 ? kGrid : kDark);
                }
            }
        }
    }
    return image;
}

std::function<void(const DisplayedName &)> displayWriter(const QString &dir)
{
    return [dir](const DisplayedName &shown) {
        const QString file =
            shown.company ? QStringLiteral("company.png") : QStringLiteral("user-%1.png").arg(shown.enrollNumber);
        const QString path = QDir(dir).filePath(file);
        if (!displayImage(shown.bitmap).save(path, "PNG"))
            std::fprintf(stderr, "talvor-sim: ekran resmi yazılamadı: %s\n", path.toLocal8Bit().constData());
    };
}

} // namespace talvor::sim
