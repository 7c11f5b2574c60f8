/*
 * Opens the link to a terminal from its stored row and words the failures of the control in
 * Turkish. BAGLANTIKUR checks the row, passes its settings to the caller's instance and opens the
 * port; BAGLANTITEST does the same and closes it again. After a failure the error is taken from
 * the instance, so it has to be read before another call replaces it. The most specific cause
 * known is preferred for the text, and the control's own code comes last.
 */
#include "talvor/connection.h"

#include "talvor/systemerror.h"

#include <vordek/errors.h>
#include <vordek/vordek.h>

#include <QStringList>

#include <cerrno>

namespace talvor {

std::optional<int32_t> comPortNumber(const QString &comNo)
{
    static const QString prefix = QStringLiteral("Com");
    // The case has to match too: "Com3" gives 3, while "COM3" gives nothing.
    if (!comNo.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    const QStringView digits = QStringView(comNo).mid(prefix.size());
    // Only the sixteen names of the table: no sign, no spaces, no leading zero.
    if (digits.isEmpty() || digits.size() > 2 || digits.front() == u'0')
        return std::nullopt;
    int32_t n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    // Two digits can still reach 99, so "Com16" passes and "Com17" is refused here; "Com0" and
    // "Com03" already failed on their first digit.
    if (n < 1 || n > 16)
        return std::nullopt;
    return n;
}

bool isIPv4Address(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    bool anyNonZero = false;
    for (const QString &part : parts) {
        // split() keeps empty parts, so "10..0.1" has four parts and is caught here. The length
        // limit holds the value to 999 before the test against 255. Leading zeros are allowed and
        // read as decimal: "010" is 10.
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return false;
        anyNonZero = anyNonZero || value != 0;
    }
    return anyNonZero;
}

// Rejects tabs as well as line breaks; an empty name passes.
bool isSingleLineName(const QString &name)
{
    for (const QChar c : name) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return false;
    }
    return true;
}

bool BAGLANTIKUR(const CihazRecord &row, vordek::VORDEK &vordek)
{
    // Everything is checked before the first call, so a row that cannot be used leaves
    // the instance as it was and opens nothing.
    if (!row.cihazNo)
        return false;
    if (row.isNetwork()) {
        if (!row.port || !row.sifre || row.sifreUnreadable)
            return false;
        // The control keeps only the low 16 bits of the port and lets a part above 255
        // spill into the next one: such a row would reach another port or machine.
        if (!isPortNumber(*row.port) || !isIPv4Address(row.ip))
            return false;
        vordek.SetIPAddress(row.ip, *row.port, *row.sifre);
    } else {
        const std::optional<int32_t> baud = row.baudRateValue();
        if (!baud)
            return false;
        // A name outside the sixteen does not stop the call: the instance's port setting just
        // stays as it was.
        if (const std::optional<int32_t> com = comPortNumber(row.comNo))
            vordek.setCommPort(*com);
        vordek.setBaudrate(*baud);
    }
    // On success the link stays open and closing it is up to the caller.
    return vordek.OpenCommPort(*row.cihazNo);
}

bool BAGLANTITEST(const QList<CihazRecord> &rows, int currentRow, vordek::VORDEK &vordek)
{
    // The index is checked before rows.at() uses it, so -1 for no current row gives false and not
    // an invalid access.
    if (rows.isEmpty() || currentRow < 0 || currentRow >= rows.size())
        return false;
    if (!BAGLANTIKUR(rows.at(currentRow), vordek))
        return false;
    vordek.CloseCommPort();
    return true;
}

QString HATAMETNI(int32_t code)
{
    using vordek::LastError;
    // There is no default case, so a compiler that checks switches can point out a new enumerator
    // without a text. A code that matches no enumerator drops through to the empty string.
    switch (static_cast<LastError>(code)) {
    case LastError::None: return QStringLiteral("Tamamlandı");
    case LastError::PortFailed: return QStringLiteral("Comport Hatası");
    case LastError::SendFailed: return QStringLiteral("Yazma Başarısız");
    case LastError::ReceiveFailed: return QStringLiteral("Okuma Başarısız");
    case LastError::BadArgument: return QStringLiteral("Tanımsız Parametre");
    case LastError::Refused: return QStringLiteral("Hafıza Taştı");
    case LastError::NoRecords: return QStringLiteral("Log Sonu Hatası");
    case LastError::MemoryFault: return QStringLiteral("Hafıza Hatası");
    case LastError::UserFault: return QStringLiteral("Kullanıcı Hatası");
    // Set by the control, but without a text of their own.
    case LastError::LogClearRefused:
    case LastError::EnrollWriteRefused: break;
    }
    return QString();
}

int32_t lastErrorOf(const vordek::VORDEK &vordek)
{
    int32_t code = 0;
    vordek.GetLastError(code);
    return code;
}

QString errorDetail(int32_t code)
{
    const QString text = HATAMETNI(code);
    // An empty text means the code has no wording of its own; the number is then shown alone, so
    // the user still has something to report.
    return text.isEmpty() ? QStringLiteral("hata %1").arg(code) : QStringLiteral("hata %1: %2").arg(code).arg(text);
}

QString linkFailureText(int systemError)
{
    // Network and serial causes share one switch, because the link can be of either kind and both
    // report through errno values.
    switch (systemError) {
    case ECONNREFUSED: return QStringLiteral("bağlantı reddedildi: o adreste bu portu dinleyen yok");
    case ETIMEDOUT: return QStringLiteral("bağlantı zaman aşımına uğradı: cihaz kapalı ya da ağda değil");
    case ENETUNREACH: return QStringLiteral("ağa ulaşılamıyor: bu ağa giden yol yok");
    case EHOSTUNREACH: return QStringLiteral("cihaza ulaşılamıyor: cihaza giden yol yok");
    case ENOTTY: return QStringLiteral("port bir seri port değil");
    case EBUSY: return QStringLiteral("port başka bir program tarafından kullanılıyor");
    default: return systemErrorText(systemError);
    }
}

QString failureReason(int32_t code, const vordek::ErrorDetail &detail)
{
    using Format = vordek::ErrorDetail::Format;
    // The system error comes first, as it says why the link failed where the control's code only
    // says which step did. The template mismatch is next, for the same reason.
    if (detail.systemError != 0)
        return linkFailureText(detail.systemError);
    switch (detail.templateWanted) {
    case Format::FullOnly:
        return QStringLiteral("cihaz yalnızca tam biçimli parmak izi şablonu alıyor, bu şablon kısa biçimli");
    case Format::ShortOnly:
        return QStringLiteral("cihaz yalnızca kısa biçimli parmak izi şablonu alıyor, bu şablon tam biçimli");
    case Format::None: break;
    }
    return errorDetail(code);
}

QString failureReason(const vordek::VORDEK &vordek)
{
    // Code and detail are read together from the same instance, so no other call on it may come
    // between the failure and this one.
    return failureReason(lastErrorOf(vordek), vordek.lastErrorDetail());
}

QString noAnswerText(int32_t machine)
{
    return QStringLiteral("cihaz yanıt vermedi; kayıtlı cihaz numarası (%1) cihazınkiyle aynı mı, kontrol ediniz")
        .arg(machine);
}

} // namespace talvor
