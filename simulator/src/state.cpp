/*
 * Converts the simulated terminal's state to and from a JSON document and can fill its log with
 * generated records. Reading parses the text, rejects unknown root keys, then passes one scratch
 * State through the section readers, and the caller's State is replaced only after they have all
 * succeeded. A shared Reader does the range checks and holds the error text; the first reader to
 * return false ends the load. Writing mirrors the reading section by section, so a new member
 * needs its key in the known-key list, a reader and a writer.
 */
#include "simulator/state.h"

#include "quorvil_codec/bytes.h"
#include "simulator/terminaltime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>

#include <cmath>
#include <initializer_list>

namespace talvor::sim {

namespace {

// Validation helpers shared by the section readers. They return true to go on and false once an
// error text has been stored, so calls can be chained with || and stop at the first failure.
struct Reader {
    // Refers to the caller's string, which must outlive the Reader. It is written only on failure,
    // so a successful load leaves the caller's old text in place.
    QString &error;

    // Returns false in every case, which lets a caller store the message and leave in one
    // statement. A later call overwrites an earlier message.
    bool fail(const QString &where, const QString &what)
    {
        error = QStringLiteral("durum dosyası: %1: %2").arg(where, what);
        return false;
    }

    // Turns a misspelled key into an error instead of silently ignoring it. An empty object
    // passes, because required members are checked elsewhere.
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

    // Accepts a whole number from lo to hi, both included. A missing member arrives as an
    // undefined value, fails the isDouble test and is reported as not a number, which is how
    // callers make a member mandatory. out is written only on success.
    bool integer(const QJsonValue &v, double lo, double hi, const QString &where, double &out)
    {
        if (!v.isDouble())
            return fail(where, QStringLiteral("sayı olmalı"));
        const double d = v.toDouble();
        // JSON numbers are doubles, which hold every 32-bit integer exactly, so comparing with
        // floor is enough to find a fraction: 3.5 has floor 3 and is refused, while 3.0 passes.
        if (std::floor(d) != d || d < lo || d > hi)
            return fail(where, QStringLiteral("%1 ile %2 arasında bir tam sayı olmalı")
                                   .arg(static_cast<qint64>(lo))
                                   .arg(static_cast<qint64>(hi)));
        out = d;
        return true;
    }

    // Reads an optional member: an absent key succeeds and leaves out as it was, so the caller's
    // initial value serves as the default. A key that is present but null is not absent and fails
    // as a non-number.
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

    // Takes either the text form or a raw 32-bit number. The number form is needed for values that
    // timeValue can't write as a date within the text form's year limit.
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

// Enrollments ------------------------------------------------------------------------
bool readUsers(Reader &r, const QJsonObject &o, State &s)
{
    // Accepts the two symbolic names or any signed 32-bit number. If a number is out of range,
    // integer stores its own message first, and the final else then replaces it with the one that
    // lists all the accepted forms.
    if (o.contains(QLatin1String("enrollWriteFormat"))) {
        const QJsonValue v = o.value(QLatin1String("enrollWriteFormat"));
        double d;
        if (v == QJsonValue(QStringLiteral("full")))
            s.enrollWriteFormat = kWriteFull;
        else if (v == QJsonValue(QStringLiteral("short")))
            s.enrollWriteFormat = kWriteShort;
        else if (v.isDouble() && r.integer(v, -2147483648.0, 2147483647.0, QStringLiteral("enrollWriteFormat"), d))
            s.enrollWriteFormat = static_cast<int32_t>(d);
        else
            return r.fail(QStringLiteral("enrollWriteFormat"),
                          QStringLiteral("\"full\", \"short\" ya da bir tam sayı olmalı"));
    }
    if (!o.contains(QLatin1String("users")))
        return true;
    if (!o.value(QLatin1String("users")).isArray())
        return r.fail(QStringLiteral("users"), QStringLiteral("bir dizi olmalı"));
    const QJsonArray a = o.value(QLatin1String("users")).toArray();
    // Each entry is checked completely before it is added, and the path in where, such as
    // users[2], goes into the messages so the faulty entry can be found.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString where = QStringLiteral("users[%1]").arg(i);
        if (!a.at(i).isObject())
            return r.fail(where, QStringLiteral("bir nesne olmalı"));
        const QJsonObject e = a.at(i).toObject();
        double d;
        if (!r.onlyKnown(e, {"enrollNumber", "privilege", "enabled", "fingerprints", "password", "card"}, where)
            || !r.integer(e.value(QLatin1String("enrollNumber")), 1, 99999999, where + ".enrollNumber", d))
            return false;
        const auto enroll = static_cast<uint32_t>(d);
        // Duplicates have to be caught here, since emplace on a key that already exists would keep
        // the first user and drop the second without an error.
        if (s.users.count(enroll))
            return r.fail(where + ".enrollNumber", QStringLiteral("bu sicil numarası zaten var"));
        User u;
        // The range check works on 32 bits and the fields are 8 bits wide, so the value passes
        // through this temporary. It starts at 0, so an absent privilege or enabled is stored as
        // 0.
        uint32_t byte = 0;
        if (!r.u32(e, "privilege", 255, where, byte))
            return false;
        u.privilege = static_cast<uint8_t>(byte);
        byte = 0;
        if (!r.u32(e, "enabled", 255, where, byte))
            return false;
        u.enabled = static_cast<uint8_t>(byte);
        // For these two members null means the same as absent and leaves the optional unset. The
        // null test must come before u32, which would reject null. A stored 0 is different from
        // unset: it sets the optional to 0.
        for (const char *key : {"password", "card"}) {
            if (!e.contains(QLatin1String(key)) || e.value(QLatin1String(key)).isNull())
                continue;
            uint32_t v = 0;
            if (!r.u32(e, key, UINT32_MAX, where, v))
                return false;
            (QLatin1String(key) == QLatin1String("password") ? u.password : u.card) = v;
        }
        // Only a missing member counts as no fingerprints. An explicit null is neither undefined
        // nor an array, so it is refused, unlike null for password and card.
        const QJsonValue fps = e.value(QLatin1String("fingerprints"));
        if (!fps.isUndefined() && !fps.isArray())
            return r.fail(where + ".fingerprints", QStringLiteral("bir dizi olmalı"));
        // An undefined value converts to an empty array, so the loop below simply doesn't run.
        const QJsonArray fa = fps.toArray();
        for (qsizetype k = 0; k < fa.size(); ++k) {
            const QString at = QStringLiteral("%1.fingerprints[%2]").arg(where).arg(k);
            if (!fa.at(k).isObject())
                return r.fail(at, QStringLiteral("bir nesne olmalı"));
            const QJsonObject f = fa.at(k).toObject();
            // This overwrites d, which is fine because the enroll number was already copied to its
            // own variable.
            if (!r.onlyKnown(f, {"backup", "format", "template"}, at)
                || !r.integer(f.value(QLatin1String("backup")), 0, 9, at + ".backup", d))
                return false;
            // The check above keeps the index from 0 to 9. Each index can be used once per user,
            // and the position in the JSON array doesn't matter.
            const auto backup = static_cast<std::size_t>(d);
            if (u.fingerprints[backup])
                return r.fail(at + ".backup", QStringLiteral("bu yedek numarası zaten var"));
            Fingerprint fp;
            // A missing format means full. Anything else must be one of the two names exactly,
            // since the format decides the size demanded below.
            const QJsonValue format = f.value(QLatin1String("format"));
            if (format == QJsonValue(QStringLiteral("short")))
                fp.shortFormat = true;
            else if (!format.isUndefined() && format != QJsonValue(QStringLiteral("full")))
                return r.fail(at + ".format", QStringLiteral("\"full\" ya da \"short\" olmalı"));
            // The decoded size must match exactly: 512 bytes for short, 1420 for full. A 512-byte
            // template without a format member is therefore refused.
            const qsizetype size = fp.shortFormat ? 512 : 1420;
            const QJsonValue t = f.value(QLatin1String("template"));
            // The abort option makes a stray character an error; the default mode would skip it. A
            // non-string value turns into empty text here and is refused by the isString test that
            // follows.
            const auto decoded =
                QByteArray::fromBase64Encoding(t.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!t.isString() || !decoded || decoded.decoded.size() != size)
                return r.fail(at + ".template", QStringLiteral("%1 baytlık bir base64 metni olmalı").arg(size));
            fp.bytes = decoded.decoded;
            u.fingerprints[backup] = fp;
        }
        s.users.emplace(enroll, u);
    }
    return true;
}

// Writes what readUsers accepts, so the two must change together.
void writeUsers(QJsonObject &o, const State &s)
{
    // Starts as the plain number and is replaced by a name when it matches one of the two known
    // formats, so other values survive a save and load.
    QJsonValue format = static_cast<double>(s.enrollWriteFormat);
    if (s.enrollWriteFormat == kWriteFull)
        format = QStringLiteral("full");
    else if (s.enrollWriteFormat == kWriteShort)
        format = QStringLiteral("short");
    o.insert(QStringLiteral("enrollWriteFormat"), format);
    QJsonArray users;
    for (const auto &[enroll, u] : s.users) {
        QJsonArray fps;
        for (std::size_t b = 0; b < u.fingerprints.size(); ++b) {
            // Empty positions are left out, and the index is stored as backup so each template
            // returns to the same position on loading.
            if (const auto &fp = u.fingerprints[b])
                fps.append(QJsonObject{
                    {QStringLiteral("backup"), static_cast<double>(b)},
                    {QStringLiteral("format"), fp->shortFormat ? QStringLiteral("short") : QStringLiteral("full")},
                    {QStringLiteral("template"), QString::fromLatin1(fp->bytes.toBase64())}});
        }
        QJsonObject e{{QStringLiteral("enrollNumber"), static_cast<double>(enroll)},
                      {QStringLiteral("privilege"), u.privilege},
                      {QStringLiteral("enabled"), u.enabled},
                      {QStringLiteral("fingerprints"), fps}};
        // An unset optional is written as a missing key, not as 0, which would load as a set
        // value.
        if (u.password)
            e.insert(QStringLiteral("password"), static_cast<double>(*u.password));
        if (u.card)
            e.insert(QStringLiteral("card"), static_cast<double>(*u.card));
        users.append(e);
    }
    o.insert(QStringLiteral("users"), users);
}

// Prefers readable text, but falls back to the raw number when the decoded year is past 2099,
// because Reader::time takes text only for 2000 to 2099. Either form loads back through that
// function.
QJsonValue timeValue(uint32_t t)
{
    if (decodeTerminalTime(t).year <= 2099)
        return QString::fromStdString(formatTerminalTime(t));
    return static_cast<double>(t);
}

// Largest value that fits in 28 bits, 268435455. It is the upper limit for the user and manager
// numbers in log records.
constexpr uint32_t k28 = (1u << 28) - 1;

// Names ---------------------------------------------------------------------------
// The terminal's code page: what its display font has.
constexpr char kNameCodePage[] = "windows-1254";

// A name's text and bitmap; the bitmap is two bands of 6 columns per field byte.
bool readName(Reader &r, const QJsonObject &e, int field, const QString &where, NameRecord &out)
{
    // The name is optional, and out.name stays untouched when it is missing.
    const QJsonValue name = e.value(QLatin1String("name"));
    if (!name.isUndefined()) {
        if (!name.isString())
            return r.fail(where + ".name", QStringLiteral("bir metin olmalı"));
        // The limit counts encoded bytes, not the UTF-8 bytes of the JSON file. In this
        // single-byte code page a letter such as ğ takes one byte, though it takes two in UTF-8. A
        // character outside the page sets hasError.
        QStringEncoder encoder(kNameCodePage);
        const QByteArray bytes = encoder.encode(name.toString());
        if (encoder.hasError() || bytes.size() > field)
            return r.fail(where + ".name",
                          QStringLiteral("en çok %1 karakter olmalı ve yalnız Türkçe kod sayfasındaki harfleri "
                                         "içermeli")
                              .arg(field));
        out.name = name.toString();
    }
    // Without a bitmap member the record gets zero bytes of full size, so a successful read always
    // leaves exactly 12 * field bytes.
    out.bitmap = QByteArray(12 * field, '\0');
    const QJsonValue bitmap = e.value(QLatin1String("bitmap"));
    if (!bitmap.isUndefined()) {
        const auto decoded =
            QByteArray::fromBase64Encoding(bitmap.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bitmap.isString() || !decoded || decoded.decoded.size() != 12 * field)
            return r.fail(where + ".bitmap", QStringLiteral("%1 baytlık bir base64 metni olmalı").arg(12 * field));
        out.bitmap = decoded.decoded;
    }
    return true;
}

// --- clock, information, door, identity and bells -----------------------------------
// The weekly bell block: BellHoldTime (32 bits) at 0, the rest of the 32-byte header zero;
// then eight days of 84 bytes: mark, three zero bytes, 20 slots of kind, valid, hour, minute.
constexpr std::size_t kWeekHeader = 32;
// These sizes must add up to the whole block: 32 + 8 * 84 = 704 bytes. A day is 4 bytes of mark
// and padding plus 20 slots of 4 bytes.
constexpr std::size_t kWeekDays = 8;
constexpr std::size_t kWeekDaySize = 84;
constexpr std::size_t kWeekSlots = 20;
static_assert(kWeekHeader + kWeekDays * kWeekDaySize == kWeeklyBellBytes);
// The order is the byte order within a slot, and the loops in readWeekly and weeklyJson use the
// index as the byte offset. Reordering the keys would change the meaning of the stored bytes.
constexpr const char *kSlotKeys[4] = {"kind", "valid", "hour", "minute"};

// Gives the offset of a slot's first byte; the added 4 skips the day's mark and its padding. Day
// 0, slot 0 is at 36, and day 7, slot 19 is at 32 + 588 + 4 + 76 = 700, so its last byte is 703,
// the end of the block.
constexpr std::size_t slotAt(std::size_t day, std::size_t slot)
{
    return kWeekHeader + day * kWeekDaySize + 4 + slot * 4;
}

// Optional signed member of the root object. An absent key keeps the current value, and the error
// path is just the key.
bool int32Member(Reader &r, const QJsonObject &o, const char *key, double lo, double hi, int32_t &out)
{
    if (!o.contains(QLatin1String(key)))
        return true;
    double d;
    if (!r.integer(o.value(QLatin1String(key)), lo, hi, QLatin1String(key), d))
        return false;
    out = static_cast<int32_t>(d);
    return true;
}

bool byteMember(Reader &r, const QJsonObject &o, const char *key, const QString &where, uint8_t &out)
{
    // Starting from the current byte keeps it when the key is absent, since u32 then leaves v
    // alone. The temporary is needed because u32 writes 32 bits.
    uint32_t v = out;
    if (!r.u32(o, key, 255, where, v))
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

// An array of at most `max` objects, each read by `read(object, where, index)`.
template <typename Read>
bool objectArray(Reader &r, const QJsonValue &v, const QString &where, qsizetype max, Read read)
{
    if (!v.isArray())
        return r.fail(where, QStringLiteral("bir dizi olmalı"));
    const QJsonArray a = v.toArray();
    // The count is checked before any element is read, so the index passed to read is always below
    // max and callers can use it directly on a fixed-size array.
    if (a.size() > max)
        return r.fail(where, QStringLiteral("en çok %1 öğe olmalı").arg(max));
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(where).arg(i);
        if (!a.at(i).isObject())
            return r.fail(at, QStringLiteral("bir nesne olmalı"));
        if (!read(a.at(i).toObject(), at, std::size_t(i)))
            return false;
    }
    return true;
}

// Holds the members shared by user names and the company name; the callers add enrollNumber or
// kind.
QJsonObject nameObject(const NameRecord &n)
{
    return QJsonObject{{QStringLiteral("name"), n.name},
                       {QStringLiteral("bitmap"), QString::fromLatin1(n.bitmap.toBase64())}};
}

// Names form a list of their own, separate from users: a name is accepted whether or not its
// enroll number belongs to a loaded user.
bool readNames(Reader &r, const QJsonObject &o, State &s)
{
    if (o.contains(QLatin1String("names"))) {
        if (!o.value(QLatin1String("names")).isArray())
            return r.fail(QStringLiteral("names"), QStringLiteral("bir dizi olmalı"));
        const QJsonArray a = o.value(QLatin1String("names")).toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString where = QStringLiteral("names[%1]").arg(i);
            if (!a.at(i).isObject())
                return r.fail(where, QStringLiteral("bir nesne olmalı"));
            const QJsonObject e = a.at(i).toObject();
            NameRecord n;
            double d;
            if (!r.onlyKnown(e, {"enrollNumber", "name", "bitmap"}, where)
                || !r.integer(e.value(QLatin1String("enrollNumber")), 1, 99999999, where + ".enrollNumber", d)
                || !readName(r, e, kUserNameField, where, n))
                return false;
            n.enrollNumber = static_cast<uint32_t>(d);
            // The list isn't indexed by enroll number, so each new entry is compared with all the
            // earlier ones. The time for loading grows with the square of the number of names.
            for (const NameRecord &other : s.names)
                if (other.enrollNumber == n.enrollNumber)
                    return r.fail(where + ".enrollNumber", QStringLiteral("bu sicil numarasının adı zaten var"));
            s.names.push_back(n);
        }
    }
    if (o.contains(QLatin1String("companyName"))) {
        const QString where = QStringLiteral("companyName");
        if (!o.value(where).isObject())
            return r.fail(where, QStringLiteral("bir nesne olmalı"));
        const QJsonObject e = o.value(where).toObject();
        // An absent kind ends up as 0 whatever the default in State is, because this value is
        // stored after the checks.
        double d = 0;
        if (!r.onlyKnown(e, {"kind", "name", "bitmap"}, where)
            || (e.contains(QLatin1String("kind"))
                && !r.integer(e.value(QLatin1String("kind")), 0, 1, where + ".kind", d))
            || !readName(r, e, kCompanyNameField, where, s.companyName))
            return false;
        s.companyKind = static_cast<int32_t>(d);
    }
    return true;
}

// Stores the text itself; the encoded bytes from deviceTextBytes serve only to check that it fits
// and can be represented.
bool deviceText(Reader &r, const QJsonObject &o, const char *key, QString &out)
{
    if (!o.contains(QLatin1String(key)))
        return true;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString() || !deviceTextBytes(v.toString()))
        return r.fail(QLatin1String(key), QStringLiteral("en çok 32 baytlık bir metin olmalı"));
    out = v.toString();
    return true;
}

// Builds the bell block from its JSON form. An absent value member keeps the current number,
// whereas the block is rebuilt from zeros, so an absent holdTime, day or slot becomes zero.
bool readWeekly(Reader &r, const QJsonObject &w, State &s)
{
    const QString where = QStringLiteral("weeklyBells");
    if (!r.onlyKnown(w, {"value", "holdTime", "days"}, where))
        return false;
    double d;
    if (w.contains(QLatin1String("value"))) {
        if (!r.integer(w.value(QLatin1String("value")), -2147483648.0, 2147483647.0, where + ".value", d))
            return false;
        s.weeklyBellValue = static_cast<int32_t>(d);
    }
    std::array<uint8_t, kWeeklyBellBytes> block{};
    uint32_t hold = 0;
    if (!r.u32(w, "holdTime", UINT32_MAX, where, hold))
        return false;
    // Must stay paired with the getU32 call in weeklyJson, so that both use the same byte order at
    // offset 0.
    quorvil::codec::putU32(block.data(), hold);
    if (w.contains(QLatin1String("days"))) {
        // Position in the array selects the day, and likewise the slot, so a day can't be skipped:
        // to set only the third one, two empty objects must come first. The mark goes to the day's
        // first byte, for example 32 + 84 = 116 for index 1.
        const auto readDay = [&](const QJsonObject &day, const QString &at, std::size_t di) {
            if (!r.onlyKnown(day, {"mark", "slots"}, at)
                || !byteMember(r, day, "mark", at, block[kWeekHeader + di * kWeekDaySize]))
                return false;
            if (!day.contains(QLatin1String("slots")))
                return true;
            return objectArray(r, day.value(QLatin1String("slots")), at + QStringLiteral(".slots"), kWeekSlots,
                               [&](const QJsonObject &slot, const QString &sat, std::size_t si) {
                                   if (!r.onlyKnown(slot, {"kind", "valid", "hour", "minute"}, sat))
                                       return false;
                                   // Each member goes straight to its byte in the block. One that
                                   // is absent keeps the zero from the initial fill.
                                   for (std::size_t k = 0; k < 4; ++k)
                                       if (!byteMember(r, slot, kSlotKeys[k], sat, block[slotAt(di, si) + k]))
                                           return false;
                                   return true;
                               });
        };
        if (!objectArray(r, w.value(QLatin1String("days")), where + QStringLiteral(".days"), kWeekDays, readDay))
            return false;
    }
    s.weeklyBells = block;
    return true;
}

// Reads the remaining root members. They are all optional, and an absent one keeps what the State
// already holds.
bool readClockMembers(Reader &r, const QJsonObject &o, State &s)
{
    if (o.contains(QLatin1String("deviceInfo"))) {
        const QJsonValue v = o.value(QLatin1String("deviceInfo"));
        // The length must match exactly, because the values are identified only by their position.
        if (!v.isArray() || v.toArray().size() != qsizetype(kDeviceInfoCount))
            return r.fail(QStringLiteral("deviceInfo"), QStringLiteral("12 sayılık bir dizi olmalı"));
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            double d;
            if (!r.integer(a.at(i), -2147483648.0, 2147483647.0, QStringLiteral("deviceInfo[%1]").arg(i), d))
                return false;
            s.deviceInfo[std::size_t(i)] = static_cast<int32_t>(d);
        }
    }
    if (!int32Member(r, o, "door", -2147483648.0, 2147483647.0, s.door)
        || !int32Member(r, o, "bellDuration", -2147483648.0, 2147483647.0, s.bellDuration)
        || !deviceText(r, o, "serialNumber", s.serialNumber) || !deviceText(r, o, "productCode", s.productCode))
        return false;
    if (o.contains(QLatin1String("bells"))) {
        // A fresh array means the member replaces the whole set: entries beyond those listed get
        // the EightBell defaults, not earlier values.
        std::array<EightBell, 8> bells{};
        if (!objectArray(r, o.value(QLatin1String("bells")), QStringLiteral("bells"), 8,
                         [&](const QJsonObject &b, const QString &at, std::size_t i) {
                             return r.onlyKnown(b, {"valid", "hour", "minute"}, at)
                                    && byteMember(r, b, "valid", at, bells[i].valid)
                                    && byteMember(r, b, "hour", at, bells[i].hour)
                                    && byteMember(r, b, "minute", at, bells[i].minute);
                         }))
            return false;
        s.bells = bells;
    }
    if (o.contains(QLatin1String("weeklyBells"))) {
        if (!o.value(QLatin1String("weeklyBells")).isObject())
            return r.fail(QStringLiteral("weeklyBells"), QStringLiteral("bir nesne olmalı"));
        if (!readWeekly(r, o.value(QLatin1String("weeklyBells")).toObject(), s))
            return false;
    }
    if (o.contains(QLatin1String("passTime"))) {
        const QJsonValue v = o.value(QLatin1String("passTime"));
        // The pattern fixes both the length and the alphabet. This matters because fromHex skips
        // characters that aren't hex digits, and could otherwise return fewer bytes without
        // reporting an error.
        static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
        if (!v.isString() || !pattern.match(v.toString()).hasMatch())
            return r.fail(QStringLiteral("passTime"),
                          QStringLiteral("64 onaltılık basamaktan oluşan bir metin olmalı"));
        // Two digits make one byte, so the 64 digits give 32 bytes to copy.
        const QByteArray bytes = QByteArray::fromHex(v.toString().toLatin1());
        std::copy(bytes.begin(), bytes.end(), s.passTime.begin());
    }
    return true;
}

void writeNames(QJsonObject &o, const State &s)
{
    QJsonArray names;
    for (const NameRecord &n : s.names) {
        QJsonObject e = nameObject(n);
        e.insert(QStringLiteral("enrollNumber"), static_cast<double>(n.enrollNumber));
        names.append(e);
    }
    o.insert(QStringLiteral("names"), names);
    QJsonObject company = nameObject(s.companyName);
    company.insert(QStringLiteral("kind"), s.companyKind);
    o.insert(QStringLiteral("companyName"), company);
}

// The weekly block's members only: bytes the layout leaves zero are not kept.
QJsonObject weeklyJson(const State &s)
{
    const auto &b = s.weeklyBells;
    QJsonArray days;
    // Every day and slot is written, zero ones too, because the reader finds them by position and
    // leaving one out would shift those after it.
    for (std::size_t d = 0; d < kWeekDays; ++d) {
        QJsonArray slotList;
        for (std::size_t i = 0; i < kWeekSlots; ++i) {
            QJsonObject slot;
            for (std::size_t k = 0; k < 4; ++k)
                slot.insert(QLatin1String(kSlotKeys[k]), b[slotAt(d, i) + k]);
            slotList.append(slot);
        }
        days.append(QJsonObject{{QStringLiteral("mark"), b[kWeekHeader + d * kWeekDaySize]},
                                {QStringLiteral("slots"), slotList}});
    }
    const uint32_t hold = quorvil::codec::getU32(b.data());
    return QJsonObject{{QStringLiteral("value"), s.weeklyBellValue},
                       {QStringLiteral("holdTime"), static_cast<double>(hold)},
                       {QStringLiteral("days"), days}};
}

// Counterpart of readClockMembers. The arrays are written in full and in order, since their
// elements carry no index of their own.
void writeClockMembers(QJsonObject &o, const State &s)
{
    QJsonArray info;
    for (int32_t v : s.deviceInfo)
        info.append(v);
    o.insert(QStringLiteral("deviceInfo"), info);
    o.insert(QStringLiteral("door"), s.door);
    o.insert(QStringLiteral("serialNumber"), s.serialNumber);
    o.insert(QStringLiteral("productCode"), s.productCode);
    QJsonArray bells;
    for (const EightBell &b : s.bells)
        bells.append(QJsonObject{{QStringLiteral("valid"), b.valid},
                                 {QStringLiteral("hour"), b.hour},
                                 {QStringLiteral("minute"), b.minute}});
    o.insert(QStringLiteral("bells"), bells);
    o.insert(QStringLiteral("bellDuration"), s.bellDuration);
    o.insert(QStringLiteral("weeklyBells"), weeklyJson(s));
    o.insert(
        QStringLiteral("passTime"),
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(s.passTime.data()), kPassTimeBytes).toHex()));
}

} // namespace

// Encodes a text into a fixed-size field, padded with zero bytes. Returns nullopt if it is too
// long or has a character the code page lacks. A text that fills the field exactly is accepted and
// then has no zero byte after it.
std::optional<std::array<uint8_t, kDeviceTextBytes>> deviceTextBytes(const QString &text)
{
    QStringEncoder encoder("windows-1254");
    // The Qt build may have no converter for this code page. The encoder is then invalid, and
    // Latin-1 is used in its place.
    const QByteArray bytes = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
    // hasError means something only after encode has run, so this test has to follow the
    // conversion.
    if (bytes.size() > qsizetype(kDeviceTextBytes) || (encoder.isValid() && encoder.hasError()))
        return std::nullopt;
    std::array<uint8_t, kDeviceTextBytes> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// Loads a complete state, returning false with a message in error on failure. Members missing from
// the JSON take State's defaults, not the values the caller's state had before.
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
    // Every root key must be listed here, including those handled by the section readers; a key
    // known only to its reader would be refused before that reader ran.
    if (!r.onlyKnown(o,
                     {"machineNumber", "password",     "salt",        "clock",    "enabled",      "generalReadMark",
                      "superReadMark", "punched",      "generalLog",  "superLog", "users",        "enrollWriteFormat",
                      "names",         "companyName",  "deviceInfo",  "door",     "serialNumber", "productCode",
                      "bells",         "bellDuration", "weeklyBells", "passTime"},
                     QStringLiteral("kök")))
        return false;
    // All reading goes into this scratch object, so a failure halfway through leaves the caller's
    // state unchanged.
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
        // Both the signed and the unsigned spelling of the same 32 bits are accepted: -1 and
        // 4294967295 each end up as -1. The step through int64_t is needed because converting a
        // negative double directly to an unsigned type is undefined.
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
    // A null clock is treated like a missing one and leaves the optional unset; stateToJson writes
    // null in that case.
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
    // Both logs share the array and time handling and differ only in record type and keys. Records
    // are appended in file order, with no sorting and no check that times increase.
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
            // A record without a time gets 0. The time is read before the unknown-key check, so
            // when both are wrong the time error is the one reported.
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
    // The order matters only for which error is reported first, as none of these three uses what
    // another has read.
    if (!readUsers(r, o, s) || !readNames(r, o, s) || !readClockMembers(r, o, s))
        return false;
    // Reached only after every check has passed, which makes the load all or nothing.
    state = std::move(s);
    return true;
}

// Produces indented JSON in the form stateFromJson reads. Unsigned 32-bit values are cast to
// double because QJsonValue has no constructor for them and the call would be ambiguous.
QByteArray stateToJson(const State &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("machineNumber"), s.machineNumber);
    o.insert(QStringLiteral("password"), s.password);
    // An unset salt is left out entirely, since the reader accepts only a string of 32 hex digits
    // and would refuse null.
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
    writeUsers(o, s);
    writeNames(o, s);
    writeClockMembers(o, s);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Appends count records to the general log and leaves the clock, the read marks and the super log
// alone. A count of 0 adds nothing.
void generateLogs(State &state, uint32_t count)
{
    // Continues 60 after the last record, so repeated calls extend one evenly spaced series. An
    // empty log starts at the clock, or at 08:00 on 1 January 2024 if no clock is set.
    uint32_t t = state.generalLog.empty() ? state.clock.value_or(*encodeTerminalTime({2024, 1, 1, 8, 0, 0}))
                                          : state.generalLog.back().time + 60;
    state.generalLog.reserve(state.generalLog.size() + count);
    // Enroll numbers cycle through 1 to 500 and verify modes through 1 to 3. Index 0 gives 1 and
    // 1, index 499 gives 500 and 2, and index 500 gives 1 and 3. Both cycles restart with each
    // call, and the numbers needn't exist in users.
    for (uint32_t i = 0; i < count; ++i, t += 60)
        state.generalLog.push_back({t, 1 + i % 500, 1 + i % 3});
}

} // namespace talvor::sim
