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

QList<CodePageCharacter> toCodePageCharacters(const QString &text)
{
    QList<CodePageCharacter> out;
    QStringEncoder encoder(name().constData());
    // One code point at a time: the encoder drops some characters (zero-width and other
    // ignorable ones) silently, which would shift every later byte.
    const QStringView view(text);
    out.reserve(view.size());
    for (qsizetype i = 0; i < view.size();) {
        const qsizetype n = (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView one = view.mid(i, n);
        QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(one)) : one.toLatin1();
        // A character the code page lacks is '?', whatever the converter would put there.
        if (bytes.isEmpty() || encoder.hasError()) {
            bytes = QByteArray(1, '?');
            encoder = QStringEncoder(name().constData()); // the error flag stays set otherwise
        }
        out.append({one.toString(), bytes});
        i += n;
    }
    return out;
}

QByteArray toCodePage(const QString &text)
{
    if (!QStringEncoder(name().constData()).isValid())
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    for (const CodePageCharacter &c : toCodePageCharacters(text))
        out += c.bytes;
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
