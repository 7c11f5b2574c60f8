#pragma once
// The personnel window's three check-box lists as models, and the spool that keeps the
// templates of terminal entries out of memory. A list of 30,000 entries is 30,000 small
// records; the texts are built when a view asks for them.
#include "talvor/personnel.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace talvor {

// Templates of the entries read from terminals, one fixed-size slot each, in an unnamed
// temporary file that vanishes with the object (a full terminal's templates are tens of
// megabytes). Readable by this user only.
class TemplateSpool {
public:
    TemplateSpool();
    ~TemplateSpool();
    TemplateSpool(const TemplateSpool &) = delete;
    TemplateSpool &operator=(const TemplateSpool &) = delete;

    // The new slot, or nullopt when the file could not be made or written (lastError()).
    std::optional<int32_t> append(const TemplateValues &values);
    std::optional<TemplateValues> read(int32_t slot) const;
    QString lastError() const { return lastError_; }

private:
    bool ensureOpen();

    int fd_ = -1;
    int32_t slots_ = 0;
    QString lastError_;
};

// The checks of a list's entries, shared by the three lists.
class CheckedList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // "Tümünü Seç", "Tümünü Kaldır", "Seçimi Ters Çevir": every entry, one change signal.
    void setAllChecked(bool checked);
    void invertChecked();
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // Rows whose box is ticked, first to last.
    QList<int> checkedRows() const;

protected:
    virtual bool &checkOf(int row) = 0;
    virtual bool checkOf(int row) const = 0;
};

// `cihaz` and `pc`.
class PersonnelList : public CheckedList {
    Q_OBJECT
public:
    using CheckedList::CheckedList;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const PersonnelEntry &at(int row) const { return entries_.at(std::size_t(row)); }
    int size() const { return int(entries_.size()); }
    QString text(int row) const { return entryText(at(row)); }

    void append(PersonnelEntry entry);
    void append(std::vector<PersonnelEntry> entries);
    void replace(int row, PersonnelEntry entry);
    // Removes these rows (ascending), one signal per run of neighbouring rows.
    void remove(const QList<int> &rows);

protected:
    bool &checkOf(int row) override { return entries_[std::size_t(row)].checked; }
    bool checkOf(int row) const override { return entries_[std::size_t(row)].checked; }

private:
    std::vector<PersonnelEntry> entries_;
};

// `List1`: terminal names, each optionally followed by one status text.
class TerminalList : public CheckedList {
    Q_OBJECT
public:
    using CheckedList::CheckedList;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int size() const { return int(entries_.size()); }
    QString text(int row) const;
    QString name(int row) const;

    void setNames(const QStringList &names);
    // Cuts the entry back to its terminal name: the text before its first "_".
    void reduceToName(int row);
    void appendStatus(int row, const QString &status);

protected:
    bool &checkOf(int row) override { return entries_[std::size_t(row)].checked; }
    bool checkOf(int row) const override { return entries_[std::size_t(row)].checked; }

private:
    struct Entry {
        QString text;
        bool checked = false;
    };
    std::vector<Entry> entries_;
};

} // namespace talvor
