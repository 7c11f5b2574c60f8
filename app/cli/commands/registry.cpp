// init and terminals: the database and its terminal registry.
#include "commands.h"
#include "talvor/database.h"

namespace cli {

int commandInit(Call &call)
{
    if (!call.args.isEmpty())
        return usageError(QStringLiteral("init başka değer almaz."));
    if (const talvor::Result<> made = call.db.initialize(); !made) {
        err(made.error().message);
        return exitError;
    }
    out(QStringLiteral("Veritabanı hazır: %1").arg(call.db.filePath()));
    return exitOk;
}

int commandTerminals(Call &call)
{
    talvor::Database &db = call.db;
    if (!call.args.isEmpty())
        return usageError(QStringLiteral("terminals başka değer almaz."));
    if (!openDatabase(db))
        return exitError;
    const talvor::Result<QList<talvor::CihazRecord>> rows = db.allDevices();
    if (!rows) {
        err(rows.error().message);
        return exitError;
    }
    out(QStringLiteral("No\tAd\tBağlantı Türü\tBağlantı\tVeri Yolu\tListede\tDurum"));
    for (const talvor::CihazRecord &r : *rows) {
        const QString link = r.isNetwork() ? r.ip + u':' + r.portText : r.comNo + u' ' + r.baudRate.trimmed();
        out(QStringList{r.cihazNoText, r.cihazAd, r.bagTur, link, r.veriYolu,
                        r.goster == QStringLiteral("1") ? QStringLiteral("Evet") : QStringLiteral("Hayır"), r.durum}
                .join(u'\t'));
    }
    return exitOk;
}

} // namespace cli
