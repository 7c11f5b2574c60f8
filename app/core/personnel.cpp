/*
 * Converts personnel values to their text forms and back, and lays out the lines of the personnel
 * list. The number parsers give no value for text that does not fit exactly. parseTemplateText()
 * is the tolerant scanner, which counts values and notes bad ones; templateFromText() builds on it
 * and accepts only a complete template. entryText() joins an entry's fields with fixed gaps, using
 * the same number formats.
 */
#include "talvor/personnel.h"

#include <algorithm>
#include <limits>

namespace talvor {

namespace {

const QString blanks2 = QStringLiteral("  ");
const QString blanks5 = QStringLiteral("     ");
const QString blanks9 = QStringLiteral("         ");
const QString blanks11 = QStringLiteral("           ");
const QString asterisks10 = QStringLiteral("**********");

// Thirty thousand entries share these instead of holding a copy each.
QString shared(const QString &text)
{
    // QString shares its buffer between copies, so returning these makes equal statuses point to
    // one text. Any other status is returned as given.
    static const QString active = statusActive();
    static const QString passive = statusPassive();
    if (text == active)
        return active;
    if (text == passive)
        return passive;
    return text;
}

// ASCII digits only: QChar::isDigit() also accepts those of other scripts, for which subtracting
// '0' would give a wrong value.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Five digits are a minimum: 42 becomes 00042, while 123456 keeps all six.
QString cardNumberText(int64_t number) { return QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0')); }

QString twoDigitText(int64_t number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

// Ten digits are enough for the largest 32-bit value, 4294967295.
QString secretText(uint32_t pattern) { return QStringLiteral("%1").arg(pattern, 10, 10, QLatin1Char('0')); }

std::optional<int64_t> wholeNumber(const QString &text, int64_t max)
{
    const QStringView t = QStringView(text).trimmed();
    // Eighteen digits fit into 64 bits, so the sum below cannot overflow before it is compared
    // with max. Leading zeros count towards the limit.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    int64_t v = 0;
    for (const QChar c : t) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

std::optional<uint32_t> secretPattern(const QString &text)
{
    if (text.size() > 10)
        return std::nullopt;
    const std::optional<int64_t> v = wholeNumber(text, std::numeric_limits<uint32_t>::max());
    // wholeNumber() ignores blanks around the number; here they are refused, so " 123" gives no
    // pattern.
    if (!v || text.trimmed().size() != text.size())
        return std::nullopt;
    return static_cast<uint32_t>(*v);
}

QString templateText(std::span<const int32_t, templateValueCount> values)
{
    QString text;
    // Eleven characters for the longest value, -2147483648, and one for the blank.
    text.reserve(int(templateValueCount) * 12);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += u' ';
        text += QString::number(values[i]);
    }
    return text;
}

TemplateParse parseTemplateText(QStringView text, std::span<int32_t> buffer)
{
    TemplateParse result;
    std::size_t position = 0;
    qsizetype start = -1;
    auto endToken = [&](qsizetype end) {
        if (start < 0)
            return;
        const QStringView token = text.mid(start, end - start);
        // Reset before the checks, so that a bad token, which returns early, is closed as well.
        start = -1;
        // A sign only in front, at least one digit, within 32 bits.
        const bool negative = token.front() == u'-';
        const QStringView digits = negative ? token.mid(1) : token;
        bool number = !digits.isEmpty() && digits.size() <= 10;
        int64_t v = 0;
        // Over ten digits is no number: not even read, so the value cannot overflow.
        for (const QChar c : number ? digits : QStringView()) {
            if (!isDigit(c)) {
                number = false;
                break;
            }
            v = v * 10 + (c.unicode() - u'0');
        }
        if (negative)
            v = -v;
        if (!number || v < INT32_MIN || v > INT32_MAX) {
            result.clean = false;
            return;
        }
        // Values beyond the buffer are still counted, which lets the caller see that there were
        // too many.
        if (position < buffer.size())
            buffer[position++] = static_cast<int32_t>(v);
        ++result.values;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Any other character separates, not just a blank: "12x-5" gives 12 and -5, while "12-5"
        // is one token and makes the result unclean.
        if (isDigit(c) || c == u'-') {
            if (start < 0)
                start = i;
        } else {
            endToken(i);
        }
    }
    // The last token has no separator behind it.
    endToken(text.size());
    return result;
}

std::optional<TemplateValues> templateFromText(QStringView text)
{
    TemplateValues values{};
    // One position more than a template, so a text with a 356th value is told apart.
    std::array<int32_t, templateValueCount + 1> buffer{};
    const TemplateParse parse = parseTemplateText(text, buffer);
    if (!parse.clean || parse.values != templateValueCount)
        return std::nullopt;
    std::copy_n(buffer.begin(), templateValueCount, values.begin());
    return values;
}

QString entryText(const PersonnelEntry &e)
{
    QString text;
    text.reserve(64);
    text += blanks2;
    text += e.krtNo;
    text += blanks9;
    text += e.durum;
    text += blanks11;
    if (e.layout == EntryLayout::Pc) {
        text += e.ad;
        return text;
    }
    // Only the digits are left out without an enrollment; the gaps around them stay.
    if (e.hasEnrollment())
        text += twoDigitText(e.backupNumber);
    text += blanks5;
    if (e.hasEnrollment())
        text += twoDigitText(e.privilege);
    text += blanks5;
    // A name that was read comes before a card's number. A password entry shows asterisks, not its
    // value.
    if (e.nameRead)
        text += e.ad;
    else if (e.hasSecret && e.backupNumber == cardBackup)
        text += secretText(e.secret);
    else if (e.backupNumber == passwordBackup)
        text += asterisks10;
    return text;
}

PersonnelEntry pcEntry(const QString &krtNo, const QString &durum, const QString &ad)
{
    PersonnelEntry e;
    e.krtNo = krtNo;
    e.durum = shared(durum);
    e.ad = ad;
    return e;
}

QString withoutNamePadding(QString name)
{
    // Only blanks at the end go; trimmed() would also take leading ones and other white space.
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1) == u' ')
        --end;
    name.truncate(end);
    return name;
}

QString terminalNameOf(const QString &entryText)
{
    const qsizetype cut = entryText.indexOf(u'_');
    return cut < 0 ? entryText : entryText.left(cut);
}

} // namespace talvor
