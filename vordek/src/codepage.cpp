#include "vordek/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vordek {

namespace {
QByteArray &name() {
    static QByteArray n = QByteArrayLiteral("windows-1254");
    return n;
}
} // namespace

QByteArray processCodePage() { return name(); }

void setProcessCodePage(const QByteArray &n) { name() = n; }

QByteArray toCodePage(const QString &text) {
    QStringEncoder encoder(name().constData());
    if (!encoder.isValid()) return text.toLatin1();
    return encoder.encode(text);
}

QString fromCodePage(const QByteArray &bytes) {
    QStringDecoder decoder(name().constData());
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace vordek
