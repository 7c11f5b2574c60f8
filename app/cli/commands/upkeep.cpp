// test, clock and info: one named terminal's link, clock and identity.
#include "../terminal.h"
#include "commands.h"
#include "talvor/connection.h"
#include "talvor/devicesettings.h"

#include <vordek/vordek.h>

#include <QDateTime>
#include <QJsonArray>

namespace cli {

namespace {

// Prints one clock reading against the PC's clock, as a single JSON object or as three
// tab-separated lines. `set` is passed through for the JSON form; the text form has no line for
// it.
void printClock(const QString &name, const talvor::DeviceClock &terminal, bool set)
{
    // Taken once, so the PC time shown and the difference belong to the same instant. A second
    // call further down could disagree by a second.
    const QDateTime pc = QDateTime::currentDateTime();
    if (outputMode().json) {
        outJson({{"terminal", name},
                 {"terminalTime", terminal.toDateTime().toString(Qt::ISODate)},
                 {"dayOfWeek", terminal.dayOfWeek},
                 {"pcTime", pc.toString(Qt::ISODate)},
                 {"differenceSeconds", qint64(talvor::clockDifference(terminal, pc))},
                 {"set", set}});
        return;
    }
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    out(QStringLiteral("Cihaz Saati\t%1 %2")
            .arg(terminal.toDateTime().toString(format), talvor::dayName(terminal.dayOfWeek)));
    out(QStringLiteral("Bilgisayar Saati\t%1").arg(pc.toString(format)));
    const int64_t diff = talvor::clockDifference(terminal, pc);
    // arg() writes the minus sign itself but no plus, so the plus is added by hand: 90 gives "+90
    // sn", -5 gives "-5 sn" and 0 gives "0 sn".
    out(QStringLiteral("Fark\t%1%2 sn").arg(diff > 0 ? QStringLiteral("+") : QString()).arg(diff));
}

} // namespace

int commandTest(Call &call)
{
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    const QString &name = call.operands.first();
    vordek::VORDEK control;
    // The test takes a list of terminals, so the one record is wrapped in a list of its own.
    if (talvor::BAGLANTITEST({*row}, 0, control)) {
        out(name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlandı."));
        return exitOk;
    }
    out(name + QStringLiteral(" Adıyla Kayıtlı Cihaza Bağlantı Sağlanamadı."));
    return exitNotReached;
}

// With --set the clock is written first and then read back, so the difference printed is what the
// terminal reports after the change, not an assumed zero. A failed write returns before the read,
// and nothing goes out as a clock reading.
int commandClock(Call &call)
{
    const bool set = call.options.flags.contains(QStringLiteral("--set"));
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    return runUpkeep(*row, [set](talvor::TerminalSession &s) {
        if (set) {
            if (!talvor::setDeviceClock(s.vordek, s.machine)) {
                err(talvor::errorCodeMessage(s.vordek));
                return false;
            }
            // Left out in JSON mode, where the object's "set" key carries the same news.
            if (!outputMode().json)
                summary(s.device.cihazAd + QStringLiteral(" Adlı Cihazdan Tarih Saat Bilgileri Ayarlandı."));
        }
        const std::optional<talvor::DeviceClock> clock = talvor::readDeviceClock(s.vordek, s.machine);
        if (!clock) {
            err(talvor::errorCodeMessage(s.vordek));
            return false;
        }
        printClock(s.device.cihazAd, *clock, set);
        return true;
    });
}

int commandInfo(Call &call)
{
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    return runUpkeep(*row, [](talvor::TerminalSession &s) {
        // Identity and counters come back as one optional value: if it is empty, the error text is
        // taken from the same connection object and no partial identity is printed.
        const std::optional<talvor::DeviceIdentity> id = talvor::readDeviceIdentity(s.vordek, s.machine);
        if (!id) {
            err(talvor::errorCodeMessage(s.vordek));
            return false;
        }
        if (outputMode().json) {
            // The counters go into an array inside the one object, so a terminal stays one JSON
            // line however many counters it has. Without counters the array is empty but the key
            // is still there.
            QJsonArray counters;
            for (const talvor::StatusCounter &c : id->counters)
                counters.append(QJsonObject{{"number", c.which}, {"meaning", c.meaning}, {"value", c.value}});
            outJson({{"terminal", s.device.cihazAd},
                     {"serialNumber", id->serialNumber},
                     {"productCode", id->productCode},
                     {"counters", counters}});
            return true;
        }
        out(QStringLiteral("Seri Numarası\t") + id->serialNumber);
        out(QStringLiteral("Ürün Kodu\t") + id->productCode);
        for (const talvor::StatusCounter &c : id->counters)
            out(QStringLiteral("Durum %1\t%2\t%3").arg(c.which).arg(c.meaning).arg(c.value));
        return true;
    });
}

} // namespace cli
