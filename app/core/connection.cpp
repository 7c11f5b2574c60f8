#include "talvor/connection.h"

#include <vordek/vordek.h>

namespace talvor {

std::optional<int32_t> comPortNumber(const QString &comNo)
{
    static const QString prefix = QStringLiteral("Com");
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
    if (n < 1 || n > 16)
        return std::nullopt;
    return n;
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
        vordek.SetIPAddress(row.ip, *row.port, *row.sifre);
    } else {
        const std::optional<int32_t> baud = row.baudRateValue();
        if (!baud)
            return false;
        if (const std::optional<int32_t> com = comPortNumber(row.comNo))
            vordek.setCommPort(*com);
        vordek.setBaudrate(*baud);
    }
    return vordek.OpenCommPort(*row.cihazNo);
}

bool BAGLANTITEST(const QList<CihazRecord> &rows, int currentRow, vordek::VORDEK &vordek)
{
    if (rows.isEmpty() || currentRow < 0 || currentRow >= rows.size())
        return false;
    if (!BAGLANTIKUR(rows.at(currentRow), vordek))
        return false;
    vordek.CloseCommPort();
    return true;
}

QString HATAMETNI(int32_t code)
{
    switch (code) {
    case 0: return QStringLiteral("Tamamlandı");
    case 1: return QStringLiteral("Comport Hatası");
    case 2: return QStringLiteral("Yazma Başarısız");
    case 3: return QStringLiteral("Okuma Başarısız");
    case 4: return QStringLiteral("Tanımsız Parametre");
    case 5: return QStringLiteral("Hafıza Taştı");
    case 6: return QStringLiteral("Log Sonu Hatası");
    case 7: return QStringLiteral("Hafıza Hatası");
    case 8: return QStringLiteral("Kullanıcı Hatası");
    default: return QString();
    }
}

} // namespace talvor
