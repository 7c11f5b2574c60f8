// bells: the eight-bell window's "Oku" and "Yaz" on the same core calls.
#include "../terminal.h"
#include "commands.h"
#include "talvor/belltable.h"

#include <QJsonArray>

namespace cli {

namespace {

// Reads the eight bells of one terminal and prints them, after writing new ones first if --set is
// given. Times and duration are checked before the terminal is looked up, so a typing mistake
// never reaches a device. The work then runs as a callback of runUpkeep on that terminal's
// session. What is printed always comes from the read that follows the write, so it shows what the
// device holds and not what was asked for. A failed step prints its reason and ends the callback
// with false.
QString hhmm(const talvor::EightBellRow &r)
{
    return QStringLiteral("%1:%2").arg(r.hour, 2, 10, QLatin1Char('0')).arg(r.minute, 2, 10, QLatin1Char('0'));
}

// Both forms come from the same unpacked rows: JSON is a single object holding all bells, text is
// a duration line followed by one tab-separated line per bell.
void printBells(const QString &name, int32_t duration, const talvor::EightBellInfo &info)
{
    const talvor::EightBellRows rows = talvor::eightBellRows(info);
    if (outputMode().json) {
        QJsonArray bells;
        for (int i = 0; i < talvor::eightBellCount; ++i) {
            const talvor::EightBellRow &r = rows[size_t(i)];
            // Bells are numbered from 1 while the rows are indexed from 0, so rows[0] is printed
            // as bell 1 and the last one as bell 8.
            bells.append(QJsonObject{{"number", i + 1}, {"time", hhmm(r)}, {"ring", bool(r.ring)}});
        }
        outJson({{"terminal", name}, {"duration", duration}, {"bells", bells}});
        return;
    }
    out(QStringLiteral("Zil Süresi\t%1").arg(duration));
    for (int i = 0; i < talvor::eightBellCount; ++i) {
        const talvor::EightBellRow &r = rows[size_t(i)];
        out(QStringLiteral("Zil %1\t%2\t%3")
                .arg(i + 1)
                .arg(hhmm(r), r.ring ? QStringLiteral("çalar") : QStringLiteral("kapalı")));
    }
}

// A bell call that did not end in Done, as one line on stderr.
void bellCallFailed(const talvor::BellCall &call)
{
    if (call.outcome == talvor::BellCall::NoDevice)
        err(QStringLiteral("Cihaz işlemi kabul etmedi (No Device)."));
    else if (call.outcome == talvor::BellCall::Busy)
        err(talvor::busyText() + u'.');
    else if (call.outcome == talvor::BellCall::Failed)
        err(QStringLiteral("%1 (Hata Kodu : %2)").arg(talvor::bellCallText(call)).arg(call.error));
    // Tested apart from the outcome: a call that ended in Done can still have left the terminal
    // disabled, and a failed one can print both lines.
    if (call.leftDisabled)
        err(talvor::leftDisabledText() + u'.');
}

} // namespace

// --set writes, then the bells are read back and printed either way.
int commandBells(Call &call)
{
    const Options &o = call.options;
    const bool set = o.values.contains(QStringLiteral("--set"));
    // Comparing the two presences refuses either option alone and lets through both or neither.
    if (set != o.values.contains(QStringLiteral("--duration")))
        return usageError(QStringLiteral("--set ve --duration birlikte verilmeli."));
    // Both stay empty for a plain read; the callback dereferences them only when set is true, and
    // by then both have values.
    std::optional<talvor::EightBellInfo> info;
    std::optional<int32_t> duration;
    if (set) {
        const talvor::Result<talvor::EightBellInfo> times =
            talvor::eightBellInfoFromTimes(o.values.value(QStringLiteral("--set")));
        if (!times)
            return usageError(times.error().message);
        info = *times;
        const QString seconds = o.values.value(QStringLiteral("--duration"));
        // Text that is no number and a number that bellDurationFromText refuses both leave
        // duration empty, so one message covers the two cases.
        if (isNumber(seconds))
            duration = talvor::bellDurationFromText(seconds);
        if (!duration)
            return usageError(
                QStringLiteral("Geçersiz zil süresi: %1 (saniye olarak bir tam sayı yazılmalı).").arg(seconds));
    }
    const std::optional<talvor::CihazRecord> row = namedTerminal(call);
    if (!row)
        return exitError;
    const auto body = [&](talvor::TerminalSession &s) {
        if (set) {
            const talvor::BellCall written = talvor::writeEightBells(s.vordek, s.machine, *duration, *info, &s.device);
            // Done is not enough: a terminal left disabled after the write also counts as a
            // failure, and the read back is skipped.
            if (written.outcome != talvor::BellCall::Done || written.leftDisabled) {
                bellCallFailed(written);
                return false;
            }
            // With --json the bells object is the whole report, so the sentence about the write is
            // left out.
            if (!outputMode().json)
                summary(s.device.cihazAd + QStringLiteral(" Adlı Cihaza Zil Saatleri Yazıldı."));
        }
        int32_t readDuration = 0;
        talvor::EightBellInfo readInfo{};
        const talvor::BellCall read = talvor::readEightBells(s.vordek, s.machine, readDuration, readInfo, &s.device);
        // The same double test as for the write. Nothing is printed from readInfo unless it
        // passes, because its zeros would look like real bells.
        if (read.outcome != talvor::BellCall::Done || read.leftDisabled) {
            bellCallFailed(read);
            return false;
        }
        printBells(s.device.cihazAd, readDuration, readInfo);
        return true;
    };
    return runUpkeep(*row, body, talvor::DeviceBracket::None);
}

} // namespace cli
