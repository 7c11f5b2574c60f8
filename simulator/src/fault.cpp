/*
 * Holds the help text for fault options and parses one such option into a Fault. A static table
 * gives each name its type, whether it takes a value, and the limits of that value. parseFault
 * looks the name up and checks the value; bad input of whatever kind ends at the one error return
 * at the bottom.
 */
#include "simulator/fault.h"

namespace talvor::sim {

const char kFaultHelp[] =
    "  --fault SPEC           inject a fault (repeatable). SPEC is one of:\n"
    "                           refuse:CODE        answer command CODE with status 0\n"
    "                           drop-after:N       close the network link after sending its Nth frame\n"
    "                           delay:MS           wait MS milliseconds before every frame sent\n"
    "                           corrupt:N          damage the Nth frame sent on a link\n"
    "                           announce-extra:M   log reads announce M records more than they send\n"
    "                           announce-total:T   general log reads announce and send T records\n"
    "                           zero-chunk         the first general log chunk holds 0 records\n"
    "                           big-chunk:E        the last general log chunk holds E records more\n"
    "                                              than remain\n";

// Returns nothing on failure and then sets the message, if the caller passed somewhere to put it.
// The limits are inclusive: "delay:60000" is accepted and "delay:60001" is not.
std::optional<Fault> parseFault(const QString &spec, QString *error)
{
    struct Entry {
        const char *name;
        Fault::Type type;
        bool hasValue;
        int64_t min, max;
    };
    static const Entry table[] = {
        {"refuse", Fault::Type::Refuse, true, 0, 0xFFFFFFFFLL},
        {"drop-after", Fault::Type::DropAfter, true, 1, 0xFFFFFFFFLL},
        {"delay", Fault::Type::Delay, true, 0, 60000},
        {"corrupt", Fault::Type::Corrupt, true, 1, 0xFFFFFFFFLL},
        {"announce-extra", Fault::Type::AnnounceExtra, true, 1, 10000000},
        {"announce-total", Fault::Type::AnnounceTotal, true, 1, 10000000},
        {"zero-chunk", Fault::Type::ZeroChunk, false, 0, 0},
        {"big-chunk", Fault::Type::BigChunk, true, 1, 10000000},
    };
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? spec : spec.left(colon);
    for (const Entry &e : table) {
        if (name != QLatin1String(e.name))
            continue;
        Fault f;
        f.type = e.type;
        if (!e.hasValue) {
            // A fault without a value must come without a colon as well, so "zero-chunk:" is an
            // error.
            if (colon >= 0)
                break;
            return f;
        }
        bool ok = false;
        // Without a colon ok stays false, so a bare "delay" fails like "delay:" or "delay:x" does.
        const qlonglong v = colon < 0 ? 0 : spec.mid(colon + 1).toLongLong(&ok);
        if (!ok || v < e.min || v > e.max)
            break;
        f.value = v;
        return f;
    }
    if (error)
        *error = QStringLiteral("geçersiz hata tanımı \"%1\"").arg(spec);
    return std::nullopt;
}

} // namespace talvor::sim
