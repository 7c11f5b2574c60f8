/*
 * Converts text and database values into the numbers and strings that records hold, and supplies
 * fixed lists of choices. The number conversions give no value for input that is empty, not whole
 * or outside 32 bits, instead of clipping it. The variant form hands types it does not treat
 * itself to the text form.
 */
#include "talvor/records.h"

namespace talvor {

// Accepts only 0 to 9: a sign, a space or a digit of another script gives false, as does empty
// text.
bool isDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<int32_t> toInt32(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = trimmed.toLongLong(&ok, 10);
    // Parsed in 64 bits first, so 2147483648 is seen as too large and refused.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<int32_t> toInt32(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (!ok || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        return static_cast<int32_t>(v);
    }
    case QMetaType::Double: {
        // A whole number stored as a float (another engine's number column) still counts.
        const double d = value.toDouble();
        // d != d catches NaN. The range tests must precede the cast, which is undefined for values
        // that do not fit. 12.0 passes, 12.5 does not.
        if (d != d || d < INT32_MIN || d > INT32_MAX || d != static_cast<double>(static_cast<int64_t>(d)))
            return std::nullopt;
        return static_cast<int32_t>(d);
    }
    default: return toInt32(value.toString());
    }
}

QStringList comPortItems()
{
    QStringList ports;
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("Com%1").arg(n);
    return ports;
}

QStringList baudRateItems()
{
    return {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
            QStringLiteral("115200")};
}

QString toText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    return value.toString();
}

// Index 0 stands for all days; 1 to 7 run from Monday to Sunday.
const std::array<QString, 8> &zilDayNames()
{
    static const std::array<QString, 8> names = {
        QStringLiteral("Tümü"),      QStringLiteral("Pazartesi"), QStringLiteral("Salı"),
        QStringLiteral("Çarşamba"),  QStringLiteral("Perşembe"),  QStringLiteral("Cuma"),
        QStringLiteral("Cumartesi"), QStringLiteral("Pazar"),
    };
    return names;
}

} // namespace talvor
