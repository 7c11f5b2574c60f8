// Feeds arbitrary text to the IP text parsers: the control's address parser (in the process
// code page and as raw bytes) and the address box's field rules, with the input taken both
// as UTF-8 and as Latin-1.
#include "../check.h"
#include "nestrel/addresstext.h"
#include "vordek/codepage.h"
#include "vordek/vordek.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "a.b.c.d" with one to three digits per part, each at most 255.
bool plainAddress(const QByteArray &b, uint32_t &address)
{
    address = 0;
    qsizetype pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= b.size() || b[pos] != '.')
                return false;
            ++pos;
        }
        uint32_t v = 0;
        qsizetype digits = 0;
        while (pos < b.size() && b[pos] >= '0' && b[pos] <= '9' && digits < 4) {
            v = v * 10 + uint32_t(b[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255)
            return false;
        address = address << 8 | v;
    }
    return pos == b.size();
}

void addressParser(const QByteArray &bytes, const QString &text)
{
    const uint32_t fromBytes = vordek::ParseIPAddressBytes(bytes);
    uint32_t expected = 0;
    if (plainAddress(bytes, expected))
        CHECK(fromBytes == expected);
    // The code page keeps ASCII and turns every other character into one byte that is no
    // digit, so only the digits and the number of separators decide the address.
    const QList<uint> points = text.toUcs4();
    QByteArray shape;
    for (uint c : points)
        shape.append(c < 0x80 ? char(c) : 'x');
    CHECK(vordek::toCodePage(text).size() == points.size());
    CHECK(vordek::ParseIPAddress(text) == vordek::ParseIPAddressBytes(shape));
}

void fieldRules(const QString &text)
{
    const int16_t n = nestrel::leadingNumber(text);
    CHECK(n >= 0);
    // A non-digit after the text, or a blank before it, never changes the number.
    CHECK(nestrel::leadingNumber(text + QChar(u'x')) == n);
    CHECK(nestrel::leadingNumber(QChar(u' ') + text) == n);
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i == text.size() || !isDigit(text[i]))
        CHECK(n == 0);

    const auto fields = nestrel::splitAddressText(text);
    if (text.isEmpty()) {
        for (const auto &f : fields)
            CHECK(f && *f == QLatin1String("0"));
        return;
    }
    for (const auto &f : fields)
        if (f)
            CHECK(f->size() <= text.size() && text.contains(*f));
    // With exactly three dots the four fields are the four parts.
    if (text.count(u'.') == 3) {
        for (const auto &f : fields)
            CHECK(f.has_value());
        CHECK(*fields[0] + QChar(u'.') + *fields[1] + QChar(u'.') + *fields[2] + QChar(u'.') + *fields[3] == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        addressParser(bytes, text);
        fieldRules(text);
    }
    return 0;
}
