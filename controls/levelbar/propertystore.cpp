/*
 * Two stores for keyed Variant values share read and write: one keeps its entries in memory, the
 * other converts values to and from QSettings. Both strip references with deref() before storing.
 * The in-memory store hands a value back with the type it was written with, while the settings
 * store may return text for what was written as a number or boolean.
 */
#include "lumetra/propertystore.h"

#include "automation/error.h"

#include <QSettings>
#include <QVariant>

#include <limits>

namespace lumetra {

using automation::Variant;
using automation::VarType;

Variant MemoryPropertyStore::read(const QString &key, const Variant &defaultValue)
{
    // Logged before the lookup, so keys that fall back to the default are recorded too; value()
    // and contains() leave no trace in the log.
    readLog_.append(key);
    for (const auto &[k, v] : entries_)
        if (k == key)
            return v;
    return defaultValue;
}

void MemoryPropertyStore::write(const QString &key, const Variant &value)
{
    // Overwriting in place keeps one entry per key, and keys() keeps the order of first writes.
    for (auto &[k, v] : entries_) {
        if (k == key) {
            v = value.deref();
            return;
        }
    }
    entries_.emplace_back(key, value.deref());
}

bool MemoryPropertyStore::contains(const QString &key) const
{
    for (const auto &entry : entries_)
        if (entry.first == key)
            return true;
    return false;
}

Variant MemoryPropertyStore::value(const QString &key) const
{
    for (const auto &[k, v] : entries_)
        if (k == key)
            return v;
    return {};
}

QStringList MemoryPropertyStore::keys() const
{
    QStringList out;
    for (const auto &entry : entries_)
        out.append(entry.first);
    return out;
}

void MemoryPropertyStore::clear()
{
    entries_.clear();
    readLog_.clear();
}

// The settings object is held by reference and must outlive this store.
SettingsPropertyStore::SettingsPropertyStore(QSettings &settings, QString group)
    : settings_(settings),
      group_(std::move(group))
{}

QString SettingsPropertyStore::path(const QString &key) const
{
    // Group "bar" and key "Max" give "bar/Max"; with no group the key is used as it is.
    return group_.isEmpty() ? key : group_ + QLatin1Char('/') + key;
}

Variant SettingsPropertyStore::read(const QString &key, const Variant &defaultValue)
{
    const QString p = path(key);
    if (!settings_.contains(p))
        return defaultValue;
    const QVariant v = settings_.value(p);
    switch (v.typeId()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // A LongLong of 2147483648 is one past the int32_t maximum, so it throws Overflow rather
        // than being cut down by the cast.
        if (!ok || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            throw automation::AutomationError(automation::ErrorCode::Overflow,
                                              "Taşma: \"" + key.toStdString() + "\" değeri 32 bite sığmıyor");
        return Variant(static_cast<int32_t>(n));
    }
    default:
        // INI and most native formats hand back text; the control parses it.
        if (!v.canConvert<QString>())
            throw automation::AutomationError(automation::ErrorCode::TypeMismatch,
                                              "Tür uyuşmazlığı: \"" + key.toStdString() + "\" okunamadı");
        return Variant(v.toString().toStdString());
    }
}

void SettingsPropertyStore::write(const QString &key, const Variant &value)
{
    const Variant &v = value.deref();
    QVariant out;
    switch (v.type()) {
    case VarType::Bool: out = v.toBool(); break;
    case VarType::Int16:
    case VarType::Int32: out = v.toInt32(); break;
    case VarType::String: out = QString::fromStdString(v.toString()); break;
    // The key exists afterwards, so read() returns an empty string, not the caller's default.
    case VarType::Empty: out = QString(); break;
    default:
        // Thrown before setValue, so an unsupported type leaves the stored setting unchanged.
        throw automation::AutomationError(automation::ErrorCode::TypeMismatch,
                                          "Tür uyuşmazlığı: \"" + key.toStdString() + "\" yazılamadı");
    }
    settings_.setValue(path(key), out);
}

} // namespace lumetra
