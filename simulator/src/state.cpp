#include "simulator/state.h"

#include "simulator/terminaltime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace talvor::sim {

namespace {

struct Reader {
    QString &error;

    bool fail(const QString &where, const QString &what)
    {
        error = QStringLiteral("durum dosyası: %1: %2").arg(where, what);
        return false;
    }

    bool onlyKnown(const QJsonObject &o, std::initializer_list<const char *> known, const QString &where)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool found = false;
            for (const char *k : known)
                found = found || it.key() == QLatin1String(k);
            if (!found)
                return fail(where, QStringLiteral("bilinmeyen alan \"%1\"").arg(it.key()));
        }
        return true;
    }

    bool integer(const QJsonValue &v, double lo, double hi, const QString &where, double &out)
    {
        if (!v.isDouble())
            return fail(where, QStringLiteral("sayı olmalı"));
        const double d = v.toDouble();
        if (std::floor(d) != d || d < lo || d > hi)
            return fail(where, QStringLiteral("%1 ile %2 arasında bir tam sayı olmalı")
                                   .arg(static_cast<qint64>(lo))
                                   .arg(static_cast<qint64>(hi)));
        out = d;
        return true;
    }

    bool u32(const QJsonObject &o, const char *key, uint32_t hi, const QString &where, uint32_t &out)
    {
        if (!o.contains(QLatin1String(key)))
            return true;
        double d;
        if (!integer(o.value(QLatin1String(key)), 0, hi, where + QLatin1Char('.') + QLatin1String(key), d))
            return false;
        out = static_cast<uint32_t>(d);
        return true;
    }

    bool time(const QJsonValue &v, const QString &where, uint32_t &out)
    {
        if (v.isString()) {
            const auto t = parseTerminalTime(v.toString().toStdString());
            if (!t)
                return fail(where, QStringLiteral("\"YYYY-AA-GGTSS:DD:ss\" biçiminde 2000-2099 arası bir "
                                                  "tarih-saat olmalı"));
            out = *t;
            return true;
        }
        double d;
        if (!integer(v, 0, 4294967295.0, where, d))
            return false;
        out = static_cast<uint32_t>(d);
        return true;
    }
};

QJsonValue timeValue(uint32_t t)
{
    if (decodeTerminalTime(t).year <= 2099)
        return QString::fromStdString(formatTerminalTime(t));
    return static_cast<double>(t);
}

constexpr uint32_t k28 = (1u << 28) - 1;

} // namespace

bool stateFromJson(const QByteArray &json, State &state, QString &error)
{
    Reader r{error};
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return r.fail(QStringLiteral("konum %1").arg(pe.offset), pe.errorString());
    if (!doc.isObject())
        return r.fail(QStringLiteral("kök"), QStringLiteral("bir nesne olmalı"));
    const QJsonObject o = doc.object();
    if (!r.onlyKnown(o,
                     {"machineNumber", "password", "salt", "clock", "enabled", "generalReadMark", "superReadMark",
                      "punched", "generalLog", "superLog"},
                     QStringLiteral("kök")))
        return false;
    State s;
    double d;
    if (o.contains(QLatin1String("machineNumber"))) {
        if (!r.integer(o.value(QLatin1String("machineNumber")), -2147483648.0, 2147483647.0,
                       QStringLiteral("machineNumber"), d))
            return false;
        s.machineNumber = static_cast<int32_t>(d);
    }
    if (o.contains(QLatin1String("password"))) {
        if (!r.integer(o.value(QLatin1String("password")), -2147483648.0, 4294967295.0, QStringLiteral("password"), d))
            return false;
        s.password = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
    }
    if (o.contains(QLatin1String("salt"))) {
        const QJsonValue v = o.value(QLatin1String("salt"));
        const QByteArray hex = v.toString().toLatin1();
        static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
        if (!v.isString() || !pattern.match(v.toString()).hasMatch())
            return r.fail(QStringLiteral("salt"), QStringLiteral("32 onaltılık basamaktan oluşan bir metin olmalı"));
        const QByteArray bytes = QByteArray::fromHex(hex);
        Salt salt;
        std::copy(bytes.begin(), bytes.end(), salt.begin());
        s.salt = salt;
    }
    if (o.contains(QLatin1String("clock")) && !o.value(QLatin1String("clock")).isNull()) {
        uint32_t t;
        if (!r.time(o.value(QLatin1String("clock")), QStringLiteral("clock"), t))
            return false;
        s.clock = t;
    }
    if (o.contains(QLatin1String("enabled"))) {
        if (!o.value(QLatin1String("enabled")).isBool())
            return r.fail(QStringLiteral("enabled"), QStringLiteral("true ya da false olmalı"));
        s.enabled = o.value(QLatin1String("enabled")).toBool();
    }
    if (!r.u32(o, "generalReadMark", UINT32_MAX, QStringLiteral("kök"), s.generalReadMark)
        || !r.u32(o, "superReadMark", UINT32_MAX, QStringLiteral("kök"), s.superReadMark)
        || !r.u32(o, "punched", UINT32_MAX, QStringLiteral("kök"), s.punched))
        return false;
    for (const char *logName : {"generalLog", "superLog"}) {
        const QString name = QLatin1String(logName);
        if (!o.contains(name))
            continue;
        if (!o.value(name).isArray())
            return r.fail(name, QStringLiteral("bir dizi olmalı"));
        const QJsonArray a = o.value(name).toArray();
        const bool general = name == QLatin1String("generalLog");
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(name).arg(i);
            if (!a.at(i).isObject())
                return r.fail(where, QStringLiteral("bir nesne olmalı"));
            const QJsonObject e = a.at(i).toObject();
            uint32_t t = 0;
            if (e.contains(QLatin1String("time")) && !r.time(e.value(QLatin1String("time")), where + ".time", t))
                return false;
            if (general) {
                GeneralRecord g;
                g.time = t;
                if (!r.onlyKnown(e, {"time", "enrollNumber", "verifyMode"}, where)
                    || !r.u32(e, "enrollNumber", k28, where, g.enrollNumber)
                    || !r.u32(e, "verifyMode", 15, where, g.verifyMode))
                    return false;
                s.generalLog.push_back(g);
            } else {
                SuperRecord sr;
                sr.time = t;
                if (!r.onlyKnown(e, {"time", "managerNumber", "userNumber", "manipulation"}, where)
                    || !r.u32(e, "managerNumber", k28, where, sr.managerNumber)
                    || !r.u32(e, "userNumber", k28, where, sr.userNumber)
                    || !r.u32(e, "manipulation", 15, where, sr.manipulation))
                    return false;
                s.superLog.push_back(sr);
            }
        }
    }
    state = std::move(s);
    return true;
}

QByteArray stateToJson(const State &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("machineNumber"), s.machineNumber);
    o.insert(QStringLiteral("password"), s.password);
    if (s.salt)
        o.insert(QStringLiteral("salt"),
                 QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(s.salt->data()), 16).toHex()));
    o.insert(QStringLiteral("clock"), s.clock ? timeValue(*s.clock) : QJsonValue());
    o.insert(QStringLiteral("enabled"), s.enabled);
    o.insert(QStringLiteral("generalReadMark"), static_cast<double>(s.generalReadMark));
    o.insert(QStringLiteral("superReadMark"), static_cast<double>(s.superReadMark));
    o.insert(QStringLiteral("punched"), static_cast<double>(s.punched));
    QJsonArray g;
    for (const GeneralRecord &r : s.generalLog)
        g.append(QJsonObject{{QStringLiteral("time"), timeValue(r.time)},
                             {QStringLiteral("enrollNumber"), static_cast<double>(r.enrollNumber)},
                             {QStringLiteral("verifyMode"), static_cast<double>(r.verifyMode)}});
    o.insert(QStringLiteral("generalLog"), g);
    QJsonArray su;
    for (const SuperRecord &r : s.superLog)
        su.append(QJsonObject{{QStringLiteral("time"), timeValue(r.time)},
                              {QStringLiteral("managerNumber"), static_cast<double>(r.managerNumber)},
                              {QStringLiteral("userNumber"), static_cast<double>(r.userNumber)},
                              {QStringLiteral("manipulation"), static_cast<double>(r.manipulation)}});
    o.insert(QStringLiteral("superLog"), su);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

void generateLogs(State &state, uint32_t count)
{
    uint32_t t = state.generalLog.empty() ? state.clock.value_or(*encodeTerminalTime({2024, 1, 1, 8, 0, 0}))
                                          : state.generalLog.back().time + 60;
    state.generalLog.reserve(state.generalLog.size() + count);
    for (uint32_t i = 0; i < count; ++i, t += 60)
        state.generalLog.push_back({t, 1 + i % 500, 1 + i % 3});
}

} // namespace talvor::sim
