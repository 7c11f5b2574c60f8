/*
 * Exports punches from the database as CSV, JSON Lines or an Excel workbook, to a file or to
 * standard output. exportPunches settles the destination and writeTo builds the Writer for the
 * format; walk then queries the rows, checks each one and hands it over as a Punch, and finish
 * pushes out what is still held back. A target file is built under a temporary name beside it and
 * renamed into place only when complete, so an export that fails before the rename leaves the old
 * file as it was.
 */
#include "talvor/punchexport.h"

#include "store/cihaz.h"
#include "store/connection.h"
#include "store/hareket.h"
#include "talvor/database.h"
#include "talvor/fileio.h"
#include "talvor/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace talvor {

namespace {

// One punch as the walk hands it out. Absent names (a terminal row deleted since, a card
// nobody named) are null texts.
struct Punch {
    int64_t terminalNumber = 0;
    QString terminalName;
    int64_t enrollNumber = 0;
    QString name;
    // Kept as separate numbers because the terminal's calendar has days that QDate rejects.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int64_t verifyMode = 0;
};

// The terminal's calendar: every fourth year a leap year, the years 2000 on.
bool terminalTime(int year, int month, int day, int hour, int minute)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it is used as an index into lengths.
    if (year < 2000 || year > 2199 || month < 1 || month > 12 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    // February gets its extra day by year % 4 alone, so 2100-02-29 passes here and 2101-02-29 does
    // not.
    const int length = lengths[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
    return day >= 1 && day <= length;
}

// Null and values that do not convert both come back empty, so walk can refuse the row instead of
// exporting a zero.
std::optional<int64_t> integer(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int64_t(n);
}

// "2024-06-07T08:05:00": local time as the terminal keeps it, no zone.
QByteArray isoTime(const Punch &p)
{
    char text[32];
    // walk has already passed the fields through terminalTime, so each fits its width and the text
    // is 19 characters long.
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", p.year, p.month, p.day, p.hour, p.minute);
    return QByteArray(text, n);
}

// Buffered writes to one descriptor; the first failure is kept and every later write skipped.
class ByteSink {
public:
    // The descriptor is borrowed and not closed here. Bytes still in the buffer are lost unless
    // flush is called.
    explicit ByteSink(int fd)
        : fd_(fd)
    {
        buffer_.reserve(capacity);
    }

    void put(const QByteArray &bytes)
    {
        buffer_.append(bytes);
        // Only this overload checks the size. The other two may run a little past capacity, until
        // the line end that closes each record comes through here.
        if (buffer_.size() >= capacity)
            flushBuffer();
    }
    void put(char c) { buffer_.append(c); }
    void put(int64_t n) { buffer_.append(QByteArray::number(qlonglong(n))); }

    // 0 or the errno of the write that failed.
    int flush()
    {
        flushBuffer();
        return error_;
    }

private:
    static constexpr qsizetype capacity = 1 << 16;

    void flushBuffer()
    {
        // errno is taken right after the failed write. The buffer is cleared either way, so it
        // does not grow once writing has failed.
        if (error_ == 0 && !buffer_.isEmpty() && !writeAll(fd_, buffer_.constData(), std::size_t(buffer_.size())))
            error_ = errno;
        buffer_.clear();
    }

    int fd_;
    QByteArray buffer_;
    int error_ = 0;
};

// One output format. Rows count as written only when finish has returned Ok, since the text
// writers report a failed write there and not from row.
class Writer {
public:
    virtual ~Writer() = default;
    virtual Result<> row(const Punch &p) = 0;
    // Everything on its way to the file; the errno of a failed write in the failure's code.
    virtual Result<> finish() = 0;
};

// The errno goes along as the failure's code as well as in the text.
Failure writeFailure(const QString &where, int error)
{
    return Failure(QStringLiteral("%1 yazılamadı: %2").arg(where, systemErrorText(error)), error);
}

// The two text formats: rows into a buffered descriptor.
class TextWriter : public Writer {
public:
    TextWriter(int fd, QString where)
        : sink_(fd),
          where_(std::move(where))
    {}

    Result<> finish() override
    {
        if (const int error = sink_.flush())
            return writeFailure(where_, error);
        return Ok;
    }

protected:
    ByteSink sink_;

private:
    QString where_;
};

// RFC 4180: CRLF after each record, a field quoted when it holds a comma, a quote, CR or LF,
// its quotes doubled.
class CsvWriter : public TextWriter {
public:
    CsvWriter(int fd, QString where)
        : TextWriter(fd, std::move(where))
    {
        // The heading is written on construction, so an export without punches still has it.
        for (std::size_t i = 0; i < exportColumns.size(); ++i) {
            if (i > 0)
                sink_.put(',');
            sink_.put(QByteArray(exportColumns[i]));
        }
        sink_.put(QByteArrayLiteral("\r\n"));
    }

    // The fields follow the order of exportColumns, which gave the heading; a change to one needs
    // the same change in the other.
    Result<> row(const Punch &p) override
    {
        sink_.put(p.terminalNumber);
        sink_.put(',');
        field(p.terminalName);
        sink_.put(',');
        sink_.put(p.enrollNumber);
        sink_.put(',');
        field(p.name);
        sink_.put(',');
        sink_.put(isoTime(p));
        sink_.put(',');
        sink_.put(p.verifyMode);
        sink_.put(QByteArrayLiteral("\r\n"));
        return Ok;
    }

private:
    // Works on the UTF-8 bytes, which is sound because no multi-byte character contains an ASCII
    // byte. The name Ali "A" becomes "Ali ""A""", and a null name becomes an empty field.
    void field(const QString &text)
    {
        QByteArray bytes = text.toUtf8();
        if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
            bytes.replace('"', QByteArrayLiteral("\"\""));
            sink_.put('"');
            sink_.put(bytes);
            sink_.put('"');
        } else {
            sink_.put(bytes);
        }
    }
};

// JSON Lines: one object per punch and line; unknown names are null.
class JsonWriter : public TextWriter {
public:
    JsonWriter(int fd, QString where)
        : TextWriter(fd, std::move(where))
    {}

    Result<> row(const Punch &p) override
    {
        // The first key opens the object and each later one brings its own comma. The numbers are
        // positions in exportColumns.
        key(0, '{');
        sink_.put(p.terminalNumber);
        key(1, ',');
        string(p.terminalName);
        key(2, ',');
        sink_.put(p.enrollNumber);
        key(3, ',');
        string(p.name);
        key(4, ',');
        sink_.put('"');
        sink_.put(isoTime(p));
        sink_.put('"');
        key(5, ',');
        sink_.put(p.verifyMode);
        sink_.put(QByteArrayLiteral("}\n"));
        return Ok;
    }

private:
    // The column name goes out unescaped, so exportColumns must hold only names that need no JSON
    // escaping.
    void key(std::size_t column, char before)
    {
        sink_.put(before);
        sink_.put('"');
        sink_.put(QByteArray(exportColumns[column]));
        sink_.put(QByteArrayLiteral("\":"));
    }

    void string(const QString &text)
    {
        // Null and empty differ here: an empty text is written as a pair of quotes. The CSV and
        // the workbook show both as nothing.
        if (text.isNull()) {
            sink_.put(QByteArrayLiteral("null"));
            return;
        }
        const QByteArray bytes = text.toUtf8();
        QByteArray escaped;
        escaped.reserve(bytes.size() + 2);
        escaped.append('"');
        for (const char c : bytes) {
            // char may be signed, and UTF-8 bytes from 0x80 up would then compare as less than
            // 0x20 and be escaped one by one.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                escaped.append('\\').append(c);
            } else if (u < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", unsigned(u));
                escaped.append(code);
            } else {
                escaped.append(c);
            }
        }
        escaped.append('"');
        sink_.put(escaped);
    }
};

Failure workbookFailure(const QString &where, lxw_error error)
{
    return Failure(QStringLiteral("%1 yazılamadı: Excel dosyası oluşturulamadı (%2).")
                       .arg(where, QString::fromUtf8(lxw_strerror(error))));
}

// A workbook of one sheet, kept in constant memory: each row is written out as the next
// begins, so rows must come in order, as the walk gives them.
class XlsxWriter : public Writer {
public:
    // A constructor cannot return a Result, so a failure stays behind as a null pointer or in
    // error_. Ask opened before passing any row.
    XlsxWriter(const QByteArray &nativePath, QString where)
        : where_(std::move(where))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // Plain zip stops at 4 GB; zip64 lifts that limit for long exports.
        options.use_zip64 = LXW_TRUE;
        workbook_ = workbook_new_opt(nativePath.constData(), &options);
        if (!workbook_)
            return;
        sheet_ = workbook_add_worksheet(workbook_, "Hareketler");
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        dateTime_ = workbook_add_format(workbook_);
        format_set_num_format(dateTime_, "yyyy-mm-dd hh:mm:ss");
        if (!sheet_)
            return;
        worksheet_set_column(sheet_, 0, 0, 16, nullptr);
        worksheet_set_column(sheet_, 1, 1, 24, nullptr);
        worksheet_set_column(sheet_, 2, 2, 14, nullptr);
        worksheet_set_column(sheet_, 3, 3, 28, nullptr);
        worksheet_set_column(sheet_, 4, 4, 20, nullptr);
        worksheet_set_column(sheet_, 5, 5, 12, nullptr);
        // Keeps the heading row in view while the sheet scrolls.
        worksheet_freeze_panes(sheet_, 1, 0);
        for (std::size_t i = 0; i < exportColumns.size(); ++i)
            keep(worksheet_write_string(sheet_, 0, lxw_col_t(i), exportColumns[i], bold_));
    }

    ~XlsxWriter() override
    {
        // Not finished: the file is removed by the caller, whatever the library wrote.
        if (workbook_)
            workbook_close(workbook_);
    }

    bool opened() const { return workbook_ && sheet_ && error_ == LXW_NO_ERROR; }

    Result<> row(const Punch &p) override
    {
        // Row 0 holds the headings and row_ starts at 1, so the limit is reached after LXW_ROW_MAX
        // - 1 punches, the count the message gives.
        if (row_ >= LXW_ROW_MAX)
            return Failure(QStringLiteral("%1 yazılamadı: bir Excel sayfası en çok %2 kayıt alır; --from ve --to ile "
                                          "daha kısa bir dönem seçin.")
                               .arg(where_)
                               .arg(LXW_ROW_MAX - 1));
        // Cells hold doubles, so whole numbers are exact up to 2^53.
        keep(worksheet_write_number(sheet_, row_, 0, double(p.terminalNumber), nullptr));
        text(1, p.terminalName);
        keep(worksheet_write_number(sheet_, row_, 2, double(p.enrollNumber), nullptr));
        text(3, p.name);
        // A day the terminal's calendar has and the common one does not (29 February 2100)
        // has no spreadsheet date; it stays as the terminal's text.
        if (QDate(p.year, p.month, p.day).isValid()) {
            // A real date value and not text, so the sheet can sort and calculate with it;
            // dateTime_ only decides how it looks.
            lxw_datetime t{p.year, p.month, p.day, p.hour, p.minute, 0};
            keep(worksheet_write_datetime(sheet_, row_, 4, &t, dateTime_));
        } else {
            keep(worksheet_write_string(sheet_, row_, 4, isoTime(p).constData(), nullptr));
        }
        keep(worksheet_write_number(sheet_, row_, 5, double(p.verifyMode), nullptr));
        ++row_;
        // One check after the whole row is enough, because keep holds on to the first error.
        if (error_ != LXW_NO_ERROR)
            return workbookFailure(where_, error_);
        return Ok;
    }

    Result<> finish() override
    {
        // Returning here leaves workbook_ set, and the destructor closes it.
        if (error_ != LXW_NO_ERROR)
            return workbookFailure(where_, error_);
        const lxw_error closed = workbook_close(workbook_);
        // workbook_close frees the workbook even when it fails. The pointer is dropped before the
        // result is checked, or the destructor would close it a second time.
        workbook_ = nullptr;
        if (closed != LXW_NO_ERROR)
            return workbookFailure(where_, closed);
        return Ok;
    }

    Failure openFailure() const
    {
        // A null workbook or sheet may come without an error code; it is then reported as out of
        // memory.
        return workbookFailure(where_, error_ == LXW_NO_ERROR ? LXW_ERROR_MEMORY_MALLOC_FAILED : error_);
    }

private:
    void text(lxw_col_t column, const QString &value)
    {
        // Null and empty names leave the cell unwritten.
        if (!value.isEmpty())
            keep(worksheet_write_string(sheet_, row_, column, value.toUtf8().constData(), nullptr));
    }
    void keep(lxw_error e)
    {
        // Later errors are often only consequences, so the first one is the one reported.
        if (error_ == LXW_NO_ERROR)
            error_ = e;
    }

    QString where_;
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *bold_ = nullptr;
    lxw_format *dateTime_ = nullptr;
    lxw_row_t row_ = 1;
    lxw_error error_ = LXW_NO_ERROR;
};

// A temporary file that is removed unless it was put in place.
class TemporaryFile {
public:
    // In `directory`, mode 0600 while it is written.
    Result<> create(const QString &directory, const QString &shownAs)
    {
        path_ = QFile::encodeName(QDir(directory).filePath(QStringLiteral(".talvor-export.XXXXXX")));
        // mkostemp fills in the X characters in place, so path_ holds the real name from here on.
        fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            // Cleared so that the destructor does not unlink a name that was never created. errno
            // was saved first because later calls may change it.
            path_.clear();
            return Failure(QStringLiteral("%1 yazılamıyor: %2").arg(shownAs, systemErrorText(error)), error);
        }
        return Ok;
    }

    // Covers each early return in exportPunches: unless release was called, the file goes.
    ~TemporaryFile()
    {
        closeFd();
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }

    int fd() const { return fd_; }
    const QByteArray &path() const { return path_; }
    void closeFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second call do nothing; exportPunches closes early and the destructor calls this
        // again.
        fd_ = -1;
    }
    // Done with: the caller renamed or removed it.
    void release() { path_.clear(); }

private:
    QByteArray path_;
    int fd_ = -1;
};

// The mode a file created now gets: 0666 less the umask.
mode_t newFileMode()
{
    // umask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Copies a finished file to standard output.
Result<> copyToStdout(const QByteArray &path)
{
    const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return writeFailure(QStringLiteral("Standart çıktıya"), errno);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = retryInterrupted([&] { return ::read(fd.get(), buffer, sizeof buffer); });
        if (n == 0)
            return Ok;
        // errno belongs to whichever of the two failed: after a failed read the write is not
        // tried.
        if (n < 0 || !writeAll(STDOUT_FILENO, buffer, std::size_t(n)))
            return writeFailure(QStringLiteral("Standart çıktıya"), errno);
    }
}

// Fills three placeholders, so a day condition must take year, month and day in this order.
void bindDay(QSqlQuery &q, const QDate &day)
{
    q.addBindValue(day.year());
    q.addBindValue(day.month());
    q.addBindValue(day.day());
}

// Runs the walk, handing each checked punch to `writer`.
Result<int64_t> walk(Database &db, const ExportFilter &filter, Writer &writer, const std::function<bool()> &stop)
{
    // Conditions are added in the order from, to, terminals, and the values below must be bound in
    // the same order because placeholders are matched by position.
    QString where;
    if (filter.from)
        where += db.store().text(store::hareket::exportFrom);
    if (filter.to)
        where += db.store().text(store::hareket::exportTo);
    // An empty list adds no condition, which means every terminal. Three ids give "?, ?, ?".
    if (!filter.terminals.isEmpty()) {
        QStringList marks(filter.terminals.size(), QStringLiteral("?"));
        where += db.store().text(store::hareket::exportTerminals).arg(marks.join(QStringLiteral(", ")));
    }
    QSqlQuery q(db.connection());
    // Rows are read once from first to last, so the driver need not keep earlier ones in memory.
    q.setForwardOnly(true);
    if (!q.prepare(db.store().text(store::hareket::exportRows).arg(where)))
        return db.store().failure(q);
    if (filter.from)
        bindDay(q, *filter.from);
    if (filter.to)
        bindDay(q, *filter.to);
    for (const int64_t id : filter.terminals)
        q.addBindValue(qlonglong(id));
    if (!q.exec())
        return db.store().failure(q);

    int64_t written = 0;
    while (q.next()) {
        // Asked before each row. EINTR as the code lets a caller tell a stop from other failures.
        if (stop && stop())
            return Failure(QStringLiteral("Dışa aktarma durduruldu; dosya yazılmadı."), EINTR);
        // Used only to name the row in the message below, so a missing id is no failure.
        const auto id = integer(q.value(0));
        const auto number = integer(q.value(1));
        const auto enroll = integer(q.value(3));
        const auto year = integer(q.value(5)), month = integer(q.value(6)), day = integer(q.value(7)),
                   hour = integer(q.value(8)), minute = integer(q.value(9));
        const auto verify = integer(q.value(10));
        // Guards the casts to int: 4294969320 would otherwise wrap round to 2024 and pass as a
        // year.
        const auto inInt = [](const std::optional<int64_t> &v) { return v && *v >= INT32_MIN && *v <= INT32_MAX; };
        // One unreadable row fails the whole export instead of being dropped silently. The order
        // matters: inInt proves that each value is present before terminalTime is given it.
        if (!number || !enroll || !verify || !inInt(year) || !inInt(month) || !inInt(day) || !inInt(hour)
            || !inInt(minute) || !terminalTime(int(*year), int(*month), int(*day), int(*hour), int(*minute)))
            return Failure(QStringLiteral("HAREKET tablosunun %1 numaralı satırı okunamadı: terminal numarası, kart "
                                          "numarası, tarih ya da saat geçerli değil.")
                               .arg(id ? QString::number(*id) : QStringLiteral("?")));
        Punch p;
        p.terminalNumber = *number;
        p.terminalName = q.value(2).isNull() ? QString() : q.value(2).toString();
        p.enrollNumber = *enroll;
        p.name = q.value(4).isNull() ? QString() : q.value(4).toString();
        p.year = int(*year);
        p.month = int(*month);
        p.day = int(*day);
        p.hour = int(*hour);
        p.minute = int(*minute);
        p.verifyMode = *verify;
        if (Result<> r = writer.row(p); !r)
            return Failure(r.error());
        ++written;
    }
    // next returns false both at the end and on an error; without this check a broken read would
    // pass for a short but complete export.
    if (q.lastError().isValid())
        return db.store().failure(q);
    return written;
}

// The text formats write to fd and ignore nativePath; the workbook does the reverse, so its
// callers may pass a closed descriptor.
Result<int64_t> writeTo(Database &db, const ExportFilter &filter, ExportFormat format, int fd,
                        const QByteArray &nativePath, const QString &where, const std::function<bool()> &stop)
{
    std::unique_ptr<Writer> writer;
    switch (format) {
    case ExportFormat::Csv: writer = std::make_unique<CsvWriter>(fd, where); break;
    case ExportFormat::Json: writer = std::make_unique<JsonWriter>(fd, where); break;
    case ExportFormat::Xlsx: {
        auto xlsx = std::make_unique<XlsxWriter>(nativePath, where);
        if (!xlsx->opened())
            return xlsx->openFailure();
        writer = std::move(xlsx);
        break;
    }
    }
    Result<int64_t> rows = walk(db, filter, *writer, stop);
    if (!rows)
        return rows;
    // Reached only when the walk succeeded. The row count is returned only if the buffered rest
    // also got out.
    if (Result<> finished = writer->finish(); !finished)
        return Failure(finished.error());
    return rows;
}

} // namespace

std::optional<ExportFormat> exportFormatNamed(const QString &name)
{
    // The match is exact and case-sensitive: "CSV" gives no format.
    if (name == QStringLiteral("csv"))
        return ExportFormat::Csv;
    if (name == QStringLiteral("json"))
        return ExportFormat::Json;
    if (name == QStringLiteral("xlsx"))
        return ExportFormat::Xlsx;
    return std::nullopt;
}

Result<QList<int64_t>> terminalsNamed(Database &db, const QStringList &names)
{
    const Result<QList<CihazRecord>> devices = db.allDevices();
    if (!devices)
        return Failure(devices.error());
    // Stays empty when no names are given, which walk takes as no terminal filter.
    QList<int64_t> ids;
    for (const QString &name : names) {
        bool found = false;
        for (const CihazRecord &d : *devices) {
            // The search goes on after a match because several devices may share a name; all of
            // their ids are taken, each once.
            if (d.cihazAd != name)
                continue;
            found = true;
            if (!ids.contains(d.id))
                ids.append(d.id);
        }
        if (!found)
            return Failure(name + QStringLiteral(" Adıyla Kayıtlı Cihaz Bulunamadı."));
    }
    return ids;
}

Result<int64_t> exportPunches(Database &db, const ExportFilter &filter, const ExportTarget &target,
                              const std::function<bool()> &stop)
{
    // An empty path means standard output. The text formats stream straight to it as the rows are
    // read.
    if (target.path.isEmpty()) {
        if (target.format != ExportFormat::Xlsx)
            return writeTo(db, filter, target.format, STDOUT_FILENO, {}, QStringLiteral("Standart çıktıya"), stop);
        // The workbook is a zip written by name: made in the temporary directory, then copied.
        TemporaryFile workbook;
        if (Result<> made = workbook.create(QDir::tempPath(), QDir::tempPath()); !made)
            return Failure(made.error());
        // Only the name is needed from here on, since the library opens the file itself.
        workbook.closeFd();
        Result<int64_t> rows =
            writeTo(db, filter, target.format, -1, workbook.path(), QStringLiteral("Standart çıktıya"), stop);
        if (!rows)
            return rows;
        if (Result<> copied = copyToStdout(workbook.path()); !copied)
            return Failure(copied.error());
        return rows;
    }

    const QFileInfo output(target.path);
    const QString shown = target.path + QStringLiteral(" dosyası");
    // Refused before any work; otherwise only the rename at the very end would fail.
    if (output.isDir())
        return Failure(QStringLiteral("%1 yazılamıyor: %2").arg(shown, systemErrorText(EISDIR)), EISDIR);
    // Created in the target's own directory so that the rename stays within one file system, where
    // it replaces the old file in a single step.
    TemporaryFile file;
    if (Result<> made = file.create(output.absolutePath(), shown); !made)
        return Failure(made.error());
    // mkostemp made the file 0600, and a rename keeps the mode. This needs the descriptor, so it
    // comes before closeFd.
    if (::fchmod(file.fd(), newFileMode()) != 0)
        return Failure(QStringLiteral("%1 yazılamıyor: %2").arg(shown, systemErrorText(errno)), errno);
    if (target.format == ExportFormat::Xlsx)
        file.closeFd();
    Result<int64_t> rows = writeTo(db, filter, target.format, file.fd(), file.path(), shown, stop);
    if (!rows)
        return rows;
    file.closeFd();
    // Synced before the rename, so the final name does not come to stand for rows that are not yet
    // on disk.
    if (Result<> synced = syncFile(file.path()); !synced)
        return Failure(synced.error());
    const QByteArray finalPath = QFile::encodeName(output.absoluteFilePath());
    if (::rename(file.path().constData(), finalPath.constData()) != 0) {
        const int error = errno;
        return Failure(QStringLiteral("%1 yerine konamadı: %2").arg(shown, systemErrorText(error)), error);
    }
    // The temporary name is gone after the rename, so the destructor must not unlink it.
    file.release();
    // The new name must survive a power cut too; the rows are already on disk.
    if (Result<> synced = syncFile(finalPath); !synced)
        return Failure(synced.error());
    return rows;
}

} // namespace talvor
