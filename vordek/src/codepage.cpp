#include "vordek/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vordek {

namespace {
QByteArray &name()
{
    static QByteArray n = QByteArrayLiteral("windows-1254");
    return n;
}
} // namespace

QByteArray processCodePage() { return name(); }

void setProcessCodePage(const QByteArray &n) { name() = n; }

QByteArray toCodePage(const QString &text)
{
    QStringEncoder encoder(name().constData());
    if (!encoder.isValid())
        return text.toLatin1();
    // One code point at a time: the encoder drops some characters (zero-width and other
    // ignorable ones) silently, which would shift every later byte.
    QByteArray out;
    out.reserve(text.size());
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();) {
        const qsizetype n = (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray one = encoder.encode(view.mid(i, n));
        out += one.isEmpty() ? QByteArray(1, '?') : one;
        i += n;
    }
    return out;
}

QString fromCodePage(const QByteArray &bytes)
{
    QStringDecoder decoder(name().constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace vordek
