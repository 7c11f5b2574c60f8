#include "vordek/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace vordek {

namespace {

struct CodePage {
    QByteArray name;
    bool singleByte = true;
    bool windows1254 = true;
};

// Every byte of 0x80 and above with a trail byte after it: a double-byte code page takes
// some of them as the first byte of one character, a single-byte one never does.
bool decodesOneCharacterPerByte(const QByteArray &name)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        QStringDecoder decoder(name.constData());
        const char pair[] = {char(b), char(0xA1)};
        const QString text = decoder.decode(QByteArrayView(pair, 2));
        if (text.size() != 2)
            return false;
    }
    return true;
}

// The upper half the way windows-1254 has it, under whatever name the code page was set.
bool sameUpperHalfAsWindows1254(const QByteArray &name)
{
    QByteArray upper;
    for (int b = 0x80; b <= 0xFF; ++b)
        upper.append(char(b));
    QStringDecoder decoder(name.constData());
    QStringDecoder reference("windows-1254");
    return decoder.isValid() && QString(decoder.decode(upper)) == QString(reference.decode(upper));
}

CodePage described(const QByteArray &name)
{
    CodePage c;
    c.name = name;
    if (QStringDecoder(name.constData()).isValid()) {
        c.singleByte = decodesOneCharacterPerByte(name);
        c.windows1254 = c.singleByte && sameUpperHalfAsWindows1254(name);
    } else {
        c.windows1254 = false; // the Latin-1 fallback
    }
    return c;
}

CodePage &current()
{
    static CodePage c = described(QByteArrayLiteral("windows-1254"));
    return c;
}

const QByteArray &name() { return current().name; }

} // namespace

QByteArray processCodePage() { return name(); }

void setProcessCodePage(const QByteArray &n) { current() = described(n); }

bool codePageIsSingleByte() { return current().singleByte; }

bool codePageIsWindows1254() { return current().windows1254; }

QList<CodePageCharacter> toCodePageCharacters(const QString &text)
{
    QList<CodePageCharacter> out;
    // Rebuilt in place after an error: a converter moved into another object stops
    // reporting errors, and every later lacking character would come out as 0x1A.
    std::optional<QStringEncoder> encoder;
    encoder.emplace(name().constData());
    // One code point at a time: the encoder drops some characters (zero-width and other
    // ignorable ones) silently, which would shift every later byte.
    const QStringView view(text);
    out.reserve(view.size());
    for (qsizetype i = 0; i < view.size();) {
        const qsizetype n = (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView one = view.mid(i, n);
        QByteArray bytes = encoder->isValid() ? QByteArray(encoder->encode(one)) : one.toLatin1();
        // A character the code page lacks is '?', whatever the converter would put there.
        if (bytes.isEmpty() || encoder->hasError()) {
            bytes = QByteArray(1, '?');
            encoder.emplace(name().constData()); // the error flag stays set otherwise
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
