/*
 * Provides the list models for personnel and terminals, and a temporary file that holds templates
 * outside memory. CheckedList handles the check marks for both lists through checkOf() and
 * rowCount(), and reports changes to the views. The lists keep their entries in a vector and
 * announce each insertion, removal or reset around the change itself, as Qt's models require.
 * TemplateSpool::append() returns a slot number, and read() gives the template back for it.
 */
#include "talvor/personnellist.h"

#include "quorvil_codec/bytes.h"
#include "talvor/fileio.h"
#include "talvor/systemerror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvor {

namespace {

// All slots have one size, so a slot's number gives its place: with 355 values a slot takes 1420
// bytes, and slot 3 starts at 4260.
constexpr std::size_t slotSize = templateValueCount * 4;

void encode(const TemplateValues &values, uint8_t *out)
{
    // The cast keeps the bits of a negative value, so -1 is stored as 0xFFFFFFFF and decode()
    // turns it back into -1.
    for (std::size_t i = 0; i < values.size(); ++i)
        quorvil::codec::putU32(out + 4 * i, static_cast<uint32_t>(values[i]));
}

TemplateValues decode(const uint8_t *in)
{
    TemplateValues values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(quorvil::codec::getU32(in + 4 * i));
    return values;
}

} // namespace

TemplateSpool::TemplateSpool() = default;

TemplateSpool::~TemplateSpool()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TemplateSpool::ensureOpen()
{
    // The file is created at the first append and then kept; a list without templates needs none.
    if (fd_ >= 0)
        return true;
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    // Never linked into the directory: nothing is left behind, and nobody else opens it.
    fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // Not every file system supports O_TMPFILE. The fallback removes the name at once, and the
        // open descriptor keeps the data until it is closed.
        QByteArray pattern = dir + "/talvor-sablon-XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ >= 0)
            ::unlink(pattern.constData());
    }
    if (fd_ < 0) {
        lastError_ = QStringLiteral("Geçici şablon dosyası oluşturulamadı (%1): %2")
                         .arg(QDir::tempPath(), systemErrorText(errno));
        return false;
    }
    return true;
}

std::optional<int32_t> TemplateSpool::append(const TemplateValues &values)
{
    lastError_.clear();
    if (!ensureOpen())
        return std::nullopt;
    uint8_t bytes[slotSize];
    encode(values, bytes);
    // slots_ moves on only after a complete write, so a failed append leaves no gap: the next one
    // writes over the same place.
    if (!writeAllAt(fd_, bytes, slotSize, int64_t(slots_) * int64_t(slotSize))) {
        lastError_ = QStringLiteral("Geçici şablon dosyasına yazılamadı: %1").arg(systemErrorText(errno));
        return std::nullopt;
    }
    return slots_++;
}

std::optional<TemplateValues> TemplateSpool::read(int32_t slot) const
{
    if (fd_ < 0 || slot < 0 || slot >= slots_)
        return std::nullopt;
    uint8_t bytes[slotSize];
    if (!readAllAt(fd_, bytes, slotSize, int64_t(slot) * int64_t(slotSize)))
        return std::nullopt;
    return decode(bytes);
}

Qt::ItemFlags CheckedList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool CheckedList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The check mark is the only thing a view can edit. A partial state counts as unchecked.
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

bool CheckedList::isChecked(int row) const { return row >= 0 && row < rowCount() && checkOf(row); }

void CheckedList::setChecked(int row, bool checked)
{
    // A row that already has the state sends no signal, so a handler that sets the same state
    // again does not start a loop.
    if (row < 0 || row >= rowCount() || checkOf(row) == checked)
        return;
    checkOf(row) = checked;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void CheckedList::setAllChecked(bool checked)
{
    const int n = rowCount();
    // An empty list has no first or last index to report.
    if (n == 0)
        return;
    for (int row = 0; row < n; ++row)
        checkOf(row) = checked;
    // One signal covers the whole range; one for each row would make the views of a long list do
    // the same work thousands of times.
    emit dataChanged(index(0), index(n - 1), {Qt::CheckStateRole});
}

void CheckedList::invertChecked()
{
    const int n = rowCount();
    if (n == 0)
        return;
    for (int row = 0; row < n; ++row)
        checkOf(row) = !checkOf(row);
    emit dataChanged(index(0), index(n - 1), {Qt::CheckStateRole});
}

// The rows come in ascending order, which PersonnelList::remove() relies on to find its runs.
QList<int> CheckedList::checkedRows() const
{
    QList<int> rows;
    const int n = rowCount();
    for (int row = 0; row < n; ++row) {
        if (checkOf(row))
            rows.append(row);
    }
    return rows;
}

// A flat list: only the invisible root has rows, and an entry as parent has none.
int PersonnelList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : size(); }

QVariant PersonnelList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return text(index.row());
    case Qt::CheckStateRole: return at(index.row()).checked ? Qt::Checked : Qt::Unchecked;
    default: return QVariant();
    }
}

void PersonnelList::append(PersonnelEntry entry)
{
    const int row = size();
    beginInsertRows(QModelIndex(), row, row);
    entries_.push_back(std::move(entry));
    endInsertRows();
}

void PersonnelList::append(std::vector<PersonnelEntry> entries)
{
    // Qt takes the range with its last row included, and with no entries that row would lie before
    // the first.
    if (entries.empty())
        return;
    const int first = size();
    beginInsertRows(QModelIndex(), first, first + int(entries.size()) - 1);
    entries_.reserve(entries_.size() + entries.size());
    for (PersonnelEntry &e : entries)
        entries_.push_back(std::move(e));
    endInsertRows();
}

void PersonnelList::replace(int row, PersonnelEntry entry)
{
    if (row < 0 || row >= size())
        return;
    entries_[std::size_t(row)] = std::move(entry);
    const QModelIndex i = index(row);
    // No roles are named, so views read the text and the check mark again.
    emit dataChanged(i, i);
}

void PersonnelList::remove(const QList<int> &rows)
{
    // From the last run back, so the earlier rows keep their positions.
    qsizetype end = rows.size();
    while (end > 0) {
        // Neighbouring rows are joined so that each run needs one removal. For rows 2, 3, 4 and 7,
        // row 7 goes first and then 2 to 4 together. The rows have to be ascending and without
        // duplicates.
        qsizetype begin = end - 1;
        while (begin > 0 && rows.at(begin - 1) == rows.at(begin) - 1)
            --begin;
        const int first = rows.at(begin);
        const int last = rows.at(end - 1);
        // A run that reaches outside the list is skipped as a whole.
        if (first >= 0 && last < size()) {
            beginRemoveRows(QModelIndex(), first, last);
            entries_.erase(entries_.begin() + first, entries_.begin() + last + 1);
            endRemoveRows();
        }
        end = begin;
    }
}

int TerminalList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : size(); }

QVariant TerminalList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return text(index.row());
    case Qt::CheckStateRole: return entries_[std::size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked;
    default: return QVariant();
    }
}

// The row has to exist; data() checks its index before it calls this.
QString TerminalList::text(int row) const { return entries_.at(std::size_t(row)).text; }

QString TerminalList::name(int row) const { return terminalNameOf(text(row)); }

// A reset makes views drop their selection and current row, and each new entry starts unchecked.
void TerminalList::setNames(const QStringList &names)
{
    beginResetModel();
    entries_.clear();
    for (const QString &n : names)
        entries_.push_back({n, false});
    endResetModel();
}

void TerminalList::reduceToName(int row)
{
    if (row < 0 || row >= size())
        return;
    Entry &e = entries_[std::size_t(row)];
    const QString name = terminalNameOf(e.text);
    // A text without an underscore is already the bare name, and no signal is sent.
    if (name == e.text)
        return;
    e.text = name;
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

void TerminalList::appendStatus(int row, const QString &status)
{
    if (row < 0 || row >= size() || status.isEmpty())
        return;
    // The status is added to the text as it stands, so two calls without reduceToName() between
    // them leave both in the line.
    entries_[std::size_t(row)].text += status;
    emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

} // namespace talvor
