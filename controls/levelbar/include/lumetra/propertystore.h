#pragma once
// The host's store for a placed control's saved properties. The control asks for each key
// with the value to use when the key is absent and writes every key on save.
#include "automation/variant.h"
#include "lumetra/lumetra_export.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QSettings;

namespace lumetra {

class LUMETRA_EXPORT PropertyStore {
public:
    virtual ~PropertyStore() = default;
    // The stored value, or defaultValue when the key is absent. The control converts the
    // result to the property's type, so a store may hand back text.
    virtual automation::Variant read(const QString &key, const automation::Variant &defaultValue) = 0;
    virtual void write(const QString &key, const automation::Variant &value) = 0;
};

// Keeps the entries in the order they were first written; remembers the order of reads.
class LUMETRA_EXPORT MemoryPropertyStore : public PropertyStore {
public:
    automation::Variant read(const QString &key, const automation::Variant &defaultValue) override;
    void write(const QString &key, const automation::Variant &value) override;

    bool contains(const QString &key) const;
    automation::Variant value(const QString &key) const; // empty Variant when absent
    QStringList keys() const;                            // in first-write order
    const QStringList &readLog() const { return readLog_; }
    void clear();

private:
    std::vector<std::pair<QString, automation::Variant>> entries_;
    QStringList readLog_;
};

// Keeps the keys in a QSettings group (an INI file or the platform store). Values come
// back as text from most formats; the control's conversions parse them.
class LUMETRA_EXPORT SettingsPropertyStore : public PropertyStore {
public:
    explicit SettingsPropertyStore(QSettings &settings, QString group = {});
    automation::Variant read(const QString &key, const automation::Variant &defaultValue) override;
    void write(const QString &key, const automation::Variant &value) override;

private:
    QString path(const QString &key) const;
    QSettings &settings_;
    QString group_;
};

} // namespace lumetra
