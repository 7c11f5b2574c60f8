// init and terminals: the database and its terminal registry.
#include "commands.h"
#include "talvor/database.h"

#include <QJsonValue>

namespace cli {

namespace {

// A stored number as a JSON number; text that is none (a row edited by hand) as null.
QJsonValue number(const QString &text)
{
    // ok separates a stored 0 from text that is no number: " 5 " gives 5, while "5a" and an empty
    // string give null.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// The row without its password.
QJsonObject terminalObject(const talvor::CihazRecord &r)
{
    // The link kind decides which pair of fields is filled: address and port, or comPort and
    // baudRate. The other pair is null and not left out, so a reader finds the same keys in each
    // object.
    const bool network = r.isNetwork();
    const QJsonValue none(QJsonValue::Null);
    return {{"number", number(r.cihazNoText)},
            {"name", r.cihazAd},
            {"link", network ? QStringLiteral("network") : QStringLiteral("serial")},
            {"address", network ? QJsonValue(r.ip) : none},
            {"port", network ? number(r.portText) : none},
            {"comPort", network ? none : QJsonValue(r.comNo)},
            {"baudRate", network ? none : number(r.baudRate)},
            {"logFile", r.veriYolu},
            {"listed", r.goster == QStringLiteral("1")},
            {"status", r.durum}};
}

} // namespace

int commandInit(Call &call)
{
    if (!call.args.isEmpty())
        return usageError(QStringLiteral("init başka değer almaz."));
    // initialize is called directly, where the terminals command goes through openDatabase.
    if (const talvor::Result<> made = call.db.initialize(); !made) {
        err(made.error().message);
        return exitError;
    }
    summary(QStringLiteral("Veritabanı hazır: %1").arg(call.db.filePath()));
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
    // JSON is one object per terminal and not one array, so an empty registry prints nothing at
    // all.
    if (outputMode().json) {
        for (const talvor::CihazRecord &r : *rows)
            outJson(terminalObject(r));
        return exitOk;
    }
    // The header is printed even when no terminal is stored. Its order has to match the list built
    // for each row below.
    out(QStringLiteral("No\tAd\tBağlantı Türü\tBağlantı\tVeri Yolu\tListede\tDurum"));
    for (const talvor::CihazRecord &r : *rows) {
        // One column serves both kinds of link: address and port joined by a colon, or for a
        // serial terminal something like "Com3 9600".
        const QString link = r.isNetwork() ? r.ip + u':' + r.portText : r.comNo + u' ' + r.baudRate.trimmed();
        // Numbers are shown as stored, so a row edited by hand still appears with its odd text
        // where JSON would give null.
        out(QStringList{r.cihazNoText, r.cihazAd, r.bagTur, link, r.veriYolu,
                        r.goster == QStringLiteral("1") ? QStringLiteral("Evet") : QStringLiteral("Hayır"), r.durum}
                .join(u'\t'));
    }
    return exitOk;
}

} // namespace cli
