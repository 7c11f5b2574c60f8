/*
 * Reads and writes a terminal's table of eight bells and builds that table from typed text. The
 * table travels as one flat array and is turned into rows for editing. Reads and writes run while
 * the terminal is disabled and return a BellCall, holding the outcome, the error code and whether
 * the terminal stayed disabled, from which bellCallText makes the line to show. openBellLink
 * leaves its link open for such calls to follow.
 */
#include "talvor/belltable.h"

#include "talvor/connection.h"
#include "talvor/records.h"
#include "talvor/terminalrunner.h"

#include <vordek/vordek.h>

namespace talvor {

EightBellRows eightBellRows(const EightBellInfo &info)
{
    EightBellRows rows;
    for (int i = 0; i < eightBellCount; ++i) {
        // Only exactly 1 counts as ringing; another value reads as off and would be written back
        // as 0.
        rows[size_t(i)].ring = info[size_t(i)] == 1;
        // The array is stored by column: eight flags, eight hours, eight minutes. The bell at
        // index 2 has its flag at 2, its hour at 10 and its minute at 18.
        rows[size_t(i)].hour = info[size_t(8 + i)];
        rows[size_t(i)].minute = info[size_t(16 + i)];
    }
    return rows;
}

EightBellInfo eightBellInfo(const EightBellRows &rows)
{
    EightBellInfo info{};
    for (int i = 0; i < eightBellCount; ++i) {
        info[size_t(i)] = rows[size_t(i)].ring ? 1 : 0;
        info[size_t(8 + i)] = rows[size_t(i)].hour;
        info[size_t(16 + i)] = rows[size_t(i)].minute;
    }
    return info;
}

std::optional<uint8_t> bellByteFromText(const QString &text)
{
    const std::optional<int32_t> value = toInt32(text);
    // The limit is what a byte holds, not what a clock shows: 99 passes as an hour and 256 is
    // refused. Without the test the cast below would wrap 256 to 0. The strict clock check is in
    // eightBellInfoFromTimes.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return uint8_t(*value);
}

std::optional<int32_t> bellDurationFromText(const QString &text) { return toInt32(text); }

std::optional<EightBellInfo> eightBellInfoFromText(const std::array<bool, eightBellCount> &ring,
                                                   const std::array<QString, eightBellCount> &hours,
                                                   const std::array<QString, eightBellCount> &minutes)
{
    EightBellRows rows;
    for (size_t i = 0; i < size_t(eightBellCount); ++i) {
        const std::optional<uint8_t> hour = bellByteFromText(hours[i]);
        const std::optional<uint8_t> minute = bellByteFromText(minutes[i]);
        // One unusable field rejects the whole table, even in a row whose bell is off, so a partly
        // read table is never returned.
        if (!hour || !minute)
            return std::nullopt;
        rows[i] = {ring[i], *hour, *minute};
    }
    return eightBellInfo(rows);
}

Result<EightBellInfo> eightBellInfoFromTimes(const QString &times)
{
    EightBellRows rows;
    const QString trimmed = times.trimmed();
    // Blank text is valid and means no times. Splitting it would give one empty item, which would
    // fail below for not having two parts.
    const QStringList items = trimmed.isEmpty() ? QStringList() : trimmed.split(QLatin1Char(','));
    // Tested before the loop, which writes one row per item into an array of fixed size.
    if (items.size() > eightBellCount)
        return Failure(
            QStringLiteral("En çok %1 zil saati verilebilir (%2 verildi).").arg(eightBellCount).arg(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        const QStringList parts = item.split(QLatin1Char(':'));
        const auto number = [](const QString &part, int high) -> std::optional<uint8_t> {
            // Two characters at most, so "7:5" and "07:05" are both accepted and "007:05" is not.
            // Spaces around an item were trimmed, but "07 :05" fails because the space is not a
            // digit.
            if (part.size() > 2 || !isDigits(part))
                return std::nullopt;
            const int value = part.toInt();
            // The upper limit comes from the caller, so 24:00 fails on the hour and 12:60 on the
            // minute.
            return value <= high ? std::optional<uint8_t>(uint8_t(value)) : std::nullopt;
        };
        // The count is tested before parts.at(1) is used; "0730" and "07:30:00" both fail here and
        // get the same message.
        const std::optional<uint8_t> hour = parts.size() == 2 ? number(parts.at(0), 23) : std::nullopt;
        const std::optional<uint8_t> minute = parts.size() == 2 ? number(parts.at(1), 59) : std::nullopt;
        if (!hour || !minute)
            return Failure(
                QStringLiteral("Geçersiz zil saati: \"%1\" (SS:DD biçiminde, 00:00 … 23:59 yazılmalı).").arg(item));
        rows[size_t(i)] = {true, *hour, *minute};
    }
    return eightBellInfo(rows);
}

namespace {

// The opener shows nothing of the connection; the windows speak for themselves later.
class LinkOnly : public TerminalWork, public TerminalObserver {
public:
    // Does nothing, so the run comes down to making the connection.
    QString work(TerminalSession &) override { return QString(); }
    void rowStatus(int, const QString &) override {}
};

} // namespace

bool openBellLink(vordek::VORDEK &vordek, const CihazRecord &row)
{
    LinkOnly link;
    // The link has to survive the run for the calls that follow, and it lives in the caller's
    // control, not in the runner. No bracket is asked for, as nothing is done on the terminal yet.
    TerminalRunner runner(vordek, link, {LinkPolicy::KeepLastOpen, DeviceBracket::None});
    return runner.run({row}, link).value(0).reach == TerminalReach::Worked;
}

namespace {

// The reason is read inside the bracket: re-enabling the terminal sets a new last error.
BellCall bracketed(vordek::VORDEK &vordek, int32_t machine, const CihazRecord *row,
                   const std::function<bool()> &operation)
{
    BellCall call;
    const DisabledRun run = runDisabled(vordek, machine, row, [&] {
        if (operation()) {
            call.outcome = BellCall::Done;
            return;
        }
        call.outcome = BellCall::Failed;
        vordek.GetLastError(call.error);
    });
    if (run == DisabledRun::Busy)
        call.outcome = BellCall::Busy;
    // Kept apart from the outcome, because a write can be done and the terminal still be left
    // disabled; bellCallText then shows both.
    call.leftDisabled = run == DisabledRun::LeftDisabled;
    return call;
}

} // namespace

BellCall readEightBells(vordek::VORDEK &vordek, int32_t machine, int32_t &duration, EightBellInfo &info,
                        const CihazRecord *row)
{
    return bracketed(vordek, machine, row, [&] {
        // Read into locals first, so a failed call leaves the caller's duration and table as they
        // were.
        int32_t value = 0;
        EightBellInfo read{};
        if (!vordek.GetBellTime(machine, value, read))
            return false;
        duration = value;
        info = read;
        return true;
    });
}

BellCall writeEightBells(vordek::VORDEK &vordek, int32_t machine, int32_t duration, const EightBellInfo &info,
                         const CihazRecord *row)
{
    return bracketed(vordek, machine, row, [&] { return vordek.SetBellTime(machine, duration, info); });
}

QString bellCallText(const BellCall &call)
{
    QString text = bellDoneText();
    switch (call.outcome) {
    case BellCall::NoDevice: text = bellNoDeviceText(); break;
    // Returns at once, without the note below: busy and left disabled are different results of the
    // same run and cannot occur together.
    case BellCall::Busy: return busyText();
    case BellCall::Failed: text = HATAMETNI(call.error); break;
    case BellCall::Done: break;
    }
    if (call.leftDisabled)
        text += QStringLiteral(" (") + leftDisabledText() + u')';
    return text;
}

QString bellWaitingText() { return QStringLiteral("Bekliyor..."); }
QString bellNoDeviceText() { return QStringLiteral("No Device"); }
QString bellDoneText() { return QStringLiteral("Tamamlandı!"); }

} // namespace talvor
