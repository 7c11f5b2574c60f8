// talvor-cli export run as a program on a real database: each format read back the way an
// importer would read it, the filters, and the errors that must leave no file behind.
#include "../support/cliprocess.h"
#include "../support/databasetest.h"
#include "../support/resultcheck.h"
#include "../support/terminalrow.h"
#include "talvor/database.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/stat.h>

namespace {

using Result = testsupport::CliResult;

// One exported row as the test expects it; empty texts are unknown names.
struct Row {
    int terminalNumber;
    QString terminalName;
    int enroll;
    QString name;
    // With seconds, as the export writes it: a punch stored for "2024-06-07T08:05" is expected
    // here as "2024-06-07T08:05:00".
    QString time;
    int verifyMode;
};

// The order is that of the CSV columns and of the workbook's columns A to F; its size is also the
// number of keys in a JSON object.
const QStringList header{"terminal_number", "terminal_name", "enroll_number", "name", "time", "verify_mode"};

// RFC 4180 as an importer reads it: CRLF between records, quoted fields may hold commas,
// CR, LF and doubled quotes. Fails the test on anything else.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    // Decoded before parsing, so the positions in the failure messages count UTF-16 units, not
    // bytes.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Has to be tested before the plain closing quote, or the first half of a doubled
            // quote would end the field. The input "a""b" gives a"b: the pair adds one quote and
            // the extra step skips its second half.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // A quote opens a quoted field only at the field's start, when nothing has been
            // collected yet.
            EXPECT_TRUE(field.isEmpty()) << "quote inside an unquoted field at " << i;
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else if (c == u'\r') {
            EXPECT_TRUE(i + 1 < text.size() && text.at(i + 1) == u'\n') << "CR without LF at " << i;
            // Steps over the LF of the pair, so it does not reach the bare LF check below.
            ++i;
            // The field is appended even when it is empty, so a record ending in a comma keeps its
            // last, empty column.
            fields.append(field);
            field.clear();
            records.append(fields);
            fields.clear();
        } else {
            EXPECT_NE(c, u'\n') << "bare LF at " << i;
            field += c;
        }
    }
    // Still being inside quotes at the end means that a closing quote is missing and the rest of
    // the text was swallowed into one field.
    EXPECT_FALSE(quoted);
    EXPECT_TRUE(fields.isEmpty() && field.isEmpty()) << "the last record has no CRLF";
    return records;
}

// A workbook part, as unzip gives it.
QByteArray unzipPart(const QString &file, const QString &part)
{
    QProcess unzip;
    // With -p the part's bytes go to standard output with no file names or progress mixed in.
    unzip.start("unzip", {"-p", file, part});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
    return unzip.readAllStandardOutput();
}

// One cell of the sheet. QMap::value() returns a default one for a column the row lacks, so a test
// that must tell a blank cell from an empty one asks contains() instead.
struct Cell {
    QString type;  // the t attribute: empty for a number
    int style = 0; // the s attribute
    QString value; // <v> or the inline string
};

// The sheet's rows, each a map from column letter to cell.
QList<QMap<QString, Cell>> sheetRows(const QByteArray &xml)
{
    QList<QMap<QString, Cell>> rows;
    QXmlStreamReader r(xml);
    QString column;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == u"row") {
            rows.append(QMap<QString, Cell>());
        } else if (r.name() == u"c") {
            // The r attribute is a reference such as "B12"; removing the digits leaves the column
            // letter "B". It is kept across iterations because the value element comes later,
            // inside the cell.
            column = r.attributes().value("r").toString().remove(QRegularExpression("[0-9]"));
            // Type and style are known at the start tag; the value stays empty until a v or t
            // element fills it in.
            rows.last()[column] = Cell{r.attributes().value("t").toString(), r.attributes().value("s").toInt(), {}};
        } else if (r.name() == u"v" || r.name() == u"t") {
            // Numbers carry their value in v and inline strings in t, so one branch serves both.
            rows.last()[column].value = r.readElementText();
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return rows;
}

// The number format code of each cell style, by style index.
QStringList styleFormats(const QByteArray &xml)
{
    // Filled from the numFmt elements, which stand before cellXfs in a styles part, so the codes
    // are known when the xf entries are reached. A format id without its own numFmt element gives
    // an empty string and still takes up its index.
    QMap<int, QString> codes;
    QStringList formats;
    // xf elements also occur under cellStyleXfs. Counting those would shift the list, and a cell's
    // s="1" has to find the second xf of cellXfs.
    bool inCellXfs = false;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"numFmt")
            codes[r.attributes().value("numFmtId").toInt()] = r.attributes().value("formatCode").toString();
        else if (r.isStartElement() && r.name() == u"cellXfs")
            inCellXfs = true;
        else if (r.isEndElement() && r.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && r.isStartElement() && r.name() == u"xf")
            formats.append(codes.value(r.attributes().value("numFmtId").toInt()));
    }
    return formats;
}

// Fills a real database through the fixture's connection, then runs the program on the same data
// directory. The rows have to be written before the first cli() call, which closes that
// connection.
class Export : public testsupport::DatabaseTest {
protected:
    Result cli(const QStringList &args)
    {
        // Closed so that the child works on the database without this process holding it open.
        // Tests that call cli() in a loop get here again with it already closed.
        db->close();
        return testsupport::runCli(QStringLiteral(TALVOR_CLI), dataDir, tmp.filePath("cfg"), args);
    }

    // Returns the new row's id, which punches refer to, or 0 after recording a failure. The id and
    // the terminal's number are separate values, and names may repeat.
    int64_t terminal(const QString &name, int number)
    {
        const talvor::Result<int64_t> id = db->insertDevice(testsupport::TerminalRow(name).number(number));
        EXPECT_TRUE(testsupport::ok(id));
        return id ? *id : 0;
    }

    // Adds a row on each call, even for a card that already has one; fillLedger() relies on this
    // to give one card several names.
    void person(const QString &card, const QString &name)
    {
        talvor::PersonelRecord p;
        p.krtNo = card;
        p.ad = name;
        p.durum = QStringLiteral("Aktif");
        EXPECT_TRUE(testsupport::ok(db->insertPersonnel(p)));
    }

    // One ledger row as a transfer takes it; `when` is "YYYY-MM-DDTHH:MM".
    void punch(int64_t terminalId, int terminalNumber, int enroll, int verifyMode, const QString &when, int place)
    {
        // The parsed time is checked, so a mistyped or impossible date in a test stops the insert.
        // A row with such a date has to go through punchFields().
        const QDateTime t = QDateTime::fromString(when, "yyyy-MM-ddTHH:mm");
        ASSERT_TRUE(t.isValid()) << when.toStdString();
        punchFields(terminalId, terminalNumber, enroll, verifyMode,
                    {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute()}, place);
    }

    // Takes year, month, day, hour and minute as plain numbers and does not check them, so a test
    // can store a date no calendar has. The list must hold all five, as each is read by index.
    void punchFields(int64_t terminalId, int terminalNumber, int enroll, int verifyMode, const QList<int> &time,
                     int place)
    {
        QSqlQuery q(db->connection());
        q.prepare("INSERT INTO HAREKET (CIHAZID, CIHAZNO, KRTNO, DOGRULAMA, YIL, AY, GUN, SAAT, DAKIKA, SIRA, ALINDI) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Bound by position, so the order has to match the column list above. The last value,
        // ALINDI, is the same for all rows.
        for (const QVariant &v :
             QVariantList{qlonglong(terminalId), terminalNumber, enroll, verifyMode, time.at(0), time.at(1), time.at(2),
                          time.at(3), time.at(4), place, QStringLiteral("2024-06-08T02:00:00")})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // Two terminals with Turkish names (one with a comma and quotes), a third deleted since
    // its punches were taken; cards named, unnamed, named only in a later row, named with a
    // comma and quotes. Inserted out of order; equal times go by terminal, then place.
    QList<Row> fillLedger()
    {
        // The ids are kept because the punches below are stored under them; gone stays usable for
        // its punch after the terminal's row is deleted.
        const int64_t gate = terminal("Giriş Kapısı", 1);
        const int64_t depot = terminal("Depo \"B\", Üst Kat", 2);
        const int64_t gone = terminal("Eski Cihaz", 3);
        EXPECT_TRUE(testsupport::ok(db->deleteDevice(gone)));
        // The first row of card 42 has no name, the second has one and the third another. The
        // expected rows show the second: the earliest row with a name decides, and an empty one is
        // passed over.
        person("42", "");
        person("42", "Ayşe Öztürk");
        person("42", "Başka İsim");
        person("7", "Çağrı \"Şef\", Ğ");
        person("0099", "Sıfırlı Kart"); // not the decimal text of 99
        // Three punches share 08:05. Terminal 1 comes before terminal 2 even though the depot's
        // place is 0, and within terminal 1 place 1 (mode 15) comes before place 3 (mode 1). The
        // verify modes tell these two apart in the expected list.
        punch(depot, 2, 7, 0, "2024-06-07T08:05", 0);
        punch(gate, 1, 42, 1, "2024-06-07T08:05", 3);
        punch(gate, 1, 99, 2, "2024-06-06T17:30", 2);
        punch(gone, 3, 42, 1, "2024-06-08T09:00", 0);
        punch(gate, 1, 42, 15, "2024-06-07T08:05", 1);
        return {
            {1, "Giriş Kapısı", 99, "", "2024-06-06T17:30:00", 2},
            {1, "Giriş Kapısı", 42, "Ayşe Öztürk", "2024-06-07T08:05:00", 15},
            {1, "Giriş Kapısı", 42, "Ayşe Öztürk", "2024-06-07T08:05:00", 1},
            {2, "Depo \"B\", Üst Kat", 7, "Çağrı \"Şef\", Ğ", "2024-06-07T08:05:00", 0},
            {3, "", 42, "Ayşe Öztürk", "2024-06-08T09:00:00", 1},
        };
    }

    QStringList leftovers() const
    {
        // The names begin with a dot, so QDir::Hidden is needed to see them. Just the top level of
        // the temporary directory is searched, which is where the tests put their output files.
        return QDir(tmp.path()).entryList({".talvor-export*"}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(Export, CsvIsRfc4180InUtf8WithAHeaderAndEveryPunchInOrder)
{
    const QList<Row> expected = fillLedger();
    const Result r = cli({"export", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QList<QStringList> records = parseCsv(r.out.toUtf8());
    // One more than the rows, for the header. Fatal, because the loop reads records by index.
    ASSERT_EQ(records.size(), expected.size() + 1);
    EXPECT_EQ(records.first(), header);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Row &e = expected.at(i);
        EXPECT_EQ(records.at(i + 1),
                  (QStringList{QString::number(e.terminalNumber), e.terminalName, QString::number(e.enroll), e.name,
                               e.time, QString::number(e.verifyMode)}))
            << "row " << i;
    }
}

TEST_F(Export, JsonIsOneObjectPerLineWithNullForUnknownNames)
{
    const QList<Row> expected = fillLedger();
    const QString file = tmp.filePath("punches.jsonl");
    const Result r = cli({"export", "--format", "json", "--output", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each line ends in LF, so five rows split into six parts and the last is empty. There is no
    // header line in this format.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_TRUE(lines.last().isEmpty()) << "every line ends with LF";
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines.at(i), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines.at(i).toStdString();
        const QJsonObject o = doc.object();
        const Row &e = expected.at(i);
        // Together with the six lookups below, the count shows that there is no further key.
        EXPECT_EQ(o.keys().size(), header.size());
        EXPECT_EQ(o.value("terminal_number"), QJsonValue(e.terminalNumber));
        // An unknown name must be an explicit null. A missing key would come back as undefined,
        // which does not equal the null QJsonValue().
        EXPECT_EQ(o.value("terminal_name"), e.terminalName.isEmpty() ? QJsonValue() : QJsonValue(e.terminalName));
        EXPECT_EQ(o.value("enroll_number"), QJsonValue(e.enroll));
        EXPECT_EQ(o.value("name"), e.name.isEmpty() ? QJsonValue() : QJsonValue(e.name));
        EXPECT_EQ(o.value("time"), QJsonValue(e.time));
        EXPECT_EQ(o.value("verify_mode"), QJsonValue(e.verifyMode));
    }
}

TEST_F(Export, XlsxHasTypedNumberAndDateTimeCells)
{
    const QList<Row> expected = fillLedger();
    const QString file = tmp.filePath("punches.xlsx");
    const Result r = cli({"export", "--format", "xlsx", "--output", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    const QList<QMap<QString, Cell>> rows = sheetRows(unzipPart(file, "xl/worksheets/sheet1.xml"));
    const QStringList formats = styleFormats(unzipPart(file, "xl/styles.xml"));
    ASSERT_EQ(rows.size(), expected.size() + 1);
    // Turns the index into a column letter: 0 gives A, 5 gives F.
    for (qsizetype c = 0; c < header.size(); ++c)
        EXPECT_EQ(rows.first().value(QString(QChar(char16_t(u'A' + c)))).value, header.at(c));
    // Day zero that makes a plain day count agree with Excel's serial dates from March 1900 on.
    // 2024-06-07 is day 45450.
    const QDate excelEpoch(1899, 12, 30);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Row &e = expected.at(i);
        const QMap<QString, Cell> &row = rows.at(i + 1);
        for (const auto &[column, number] :
             {std::pair{"A", e.terminalNumber}, std::pair{"C", e.enroll}, std::pair{"F", e.verifyMode}}) {
            // A cell without a type attribute is a number; text digits would look the same in the
            // value and differ here.
            EXPECT_TRUE(row.value(column).type.isEmpty()) << column << " is a number cell, row " << i;
            EXPECT_EQ(row.value(column).value, QString::number(number)) << column << ", row " << i;
        }
        for (const auto &[column, text] : {std::pair{"B", e.terminalName}, std::pair{"D", e.name}}) {
            // An unknown name leaves the cell out altogether, so contains() is asked and not the
            // value, which would be empty in both cases.
            if (text.isEmpty()) {
                EXPECT_FALSE(row.contains(column)) << column << " is blank, row " << i;
            } else {
                EXPECT_EQ(row.value(column).type, "inlineStr");
                EXPECT_EQ(row.value(column).value, text) << column << ", row " << i;
            }
        }
        const Cell time = row.value("E");
        EXPECT_TRUE(time.type.isEmpty()) << "a date-time is a number cell";
        // Fatal, because the style is used as an index into formats on the next line.
        ASSERT_LT(time.style, formats.size());
        EXPECT_TRUE(formats.at(time.style).contains("yyyy-mm-dd hh:mm")) << formats.at(time.style).toStdString();
        const QDateTime t = QDateTime::fromString(e.time, Qt::ISODate);
        // Whole days plus the part of the day gone by: 08:05 is 485 of 1440 minutes, so
        // 2024-06-07T08:05 is about 45450.3368.
        const double serial = double(excelEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
        // The tolerance is under a tenth of a second, while one minute is about 0.0007 of a day,
        // so a time off by a minute fails.
        EXPECT_NEAR(time.value.toDouble(), serial, 1e-6) << e.time.toStdString();
    }
}

TEST_F(Export, XlsxWithoutOutputGoesToStandardOutput)
{
    fillLedger();
    // This test starts the program without cli(), so it has to close the database itself.
    db->close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", tmp.filePath("cfg"));
    p.setProcessEnvironment(env);
    // Standard output goes straight to a file because a workbook is binary: passing it through the
    // text in Result would change its bytes.
    p.setStandardOutputFile(tmp.filePath("piped.xlsx"));
    p.start(TALVOR_CLI, {"--data-dir", dataDir, "export", "--format", "xlsx"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The header and the five rows of fillLedger().
    EXPECT_EQ(sheetRows(unzipPart(tmp.filePath("piped.xlsx"), "xl/worksheets/sheet1.xml")).size(), 6);
}

TEST_F(Export, FiltersAreInclusiveDaysAndAnyOfTheNamedTerminals)
{
    const int64_t gate = terminal("Giriş", 1);
    const int64_t depot = terminal("Depo", 2);
    const int64_t office = terminal("Ofis", 3);
    const int64_t office2 = terminal("Ofis", 4); // two rows of one name: both are that terminal
    // Each punch has its own enroll number, 1 to 5, which identifies it in the results. The times
    // sit at the edges: the last minute of May, the first of June, the last of June and the first
    // of July, so a bound that is off by a minute or leaves out its own day shows up.
    punch(gate, 1, 1, 1, "2024-05-31T23:59", 0);
    punch(gate, 1, 2, 1, "2024-06-01T00:00", 1);
    punch(depot, 2, 3, 1, "2024-06-15T12:00", 0);
    punch(office, 3, 4, 1, "2024-06-30T23:59", 0);
    punch(office2, 4, 5, 1, "2024-07-01T00:00", 0);

    // Options are given both as two arguments and with an equals sign. Repeating --terminal adds
    // terminals, while dates and terminals narrow each other: Ofis up to 2024-06-30 leaves 4 out
    // of 4 and 5. The last case matches nothing and is still a success, with just the header.
    const struct {
        QStringList args;
        QStringList enrolls;
    } cases[] = {
        {{}, {"1", "2", "3", "4", "5"}},
        {{"--from", "2024-06-01"}, {"2", "3", "4", "5"}},
        {{"--to", "2024-06-30"}, {"1", "2", "3", "4"}},
        {{"--from", "2024-06-01", "--to", "2024-06-30"}, {"2", "3", "4"}},
        {{"--from=2024-06-15", "--to=2024-06-15"}, {"3"}},
        {{"--terminal", "Depo"}, {"3"}},
        {{"--terminal", "Giriş", "--terminal=Depo"}, {"1", "2", "3"}},
        {{"--terminal", "Ofis"}, {"4", "5"}},
        {{"--terminal", "Ofis", "--to", "2024-06-30"}, {"4"}},
        {{"--from", "2024-08-01"}, {}},
    };
    for (const auto &c : cases) {
        const Result r = cli(QStringList{"export", "--format", "csv"} + c.args);
        ASSERT_EQ(r.status, 0) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        QList<QStringList> records = parseCsv(r.out.toUtf8());
        ASSERT_FALSE(records.isEmpty());
        // Takes the header out of the list, so the loop below sees rows alone.
        EXPECT_EQ(records.takeFirst(), header);
        QStringList enrolls;
        for (const QStringList &record : records)
            enrolls.append(record.at(2));
        EXPECT_EQ(enrolls, c.enrolls) << c.args.join(' ').toStdString();
    }
}

TEST_F(Export, ErrorsExitTwoWithTheirReasonAndLeaveNoFile)
{
    const int64_t gate = terminal("Giriş", 1);
    punch(gate, 1, 42, 1, "2024-06-07T08:05", 0);
    // A regular file that one case uses as if it were a directory in the output path.
    QFile blocker(tmp.filePath("dosya"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = tmp.filePath("out.csv");

    // The dates fail in different ways: no such day, no such month, another notation, and missing
    // leading zeros. An empty output means there is no path to check afterwards; for the missing
    // directory the directory itself is checked, as the export must not create it.
    const struct {
        QStringList args;
        QString message;
        QString output; // a file that must not appear
    } cases[] = {
        {{"--format", "csv", "--from", "2024-02-30", "--output", out}, "--from gerçek bir tarih bekliyor", out},
        {{"--format", "csv", "--to", "2024-13-01", "--output", out}, "--to gerçek bir tarih bekliyor", out},
        {{"--format", "csv", "--from", "07.06.2024", "--output", out}, "--from gerçek bir tarih bekliyor", out},
        {{"--format", "csv", "--from", "2024-6-7", "--output", out}, "--from gerçek bir tarih bekliyor", out},
        {{"--format", "csv", "--from", "2024-06-08", "--to", "2024-06-07", "--output", out},
         "--from tarihi --to tarihinden sonra olamaz",
         out},
        {{"--format", "csv", "--terminal", "Giriş", "--terminal", "Yok", "--output", out},
         "Yok Adıyla Kayıtlı Cihaz Bulunamadı.",
         out},
        {{"--output", out}, "--format verilmeli", out},
        {{"--format", "xls", "--output", out}, "Bilinmeyen biçim: xls", out},
        {{"--format", "csv", "--terminal"}, "--terminal bir cihaz adı bekliyor", {}},
        {{"--format", "csv", "fazla"}, "export başka değer almaz: fazla", {}},
        {{"--format", "csv", "--output", tmp.filePath("yok/out.csv")}, "dosya ya da dizin yok", tmp.filePath("yok")},
        {{"--format", "xlsx", "--output", tmp.filePath("dosya/out.xlsx")}, "yolun bir parçası dizin değil", {}},
        {{"--format", "json", "--output", tmp.path()}, "bu bir dizin", {}},
    };
    for (const auto &c : cases) {
        const Result r = cli(QStringList{"export"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_TRUE(r.err.startsWith("talvor-cli: ")) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << what << ": " << r.err.toStdString();
        // Exactly one newline, so the reason is a single line with no usage text after it.
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        if (!c.output.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.output)) << what;
        }
        EXPECT_EQ(leftovers(), QStringList()) << what;
    }
}

// A ledger row no terminal could have sent stops the export half way: the file there
// before stays as it was, and nothing half written is left beside it.
TEST_F(Export, AFailureHalfWayKeepsTheOldFileAndLeavesNoTemporary)
{
    const int64_t gate = terminal("Giriş", 1);
    {
        // All 2001 rows are committed together. The block ends the transaction object before the
        // first cli() call closes the database.
        talvor::ScopedTransaction t(*db);
        for (int i = 0; i < 2000; ++i)
            punch(gate, 1, i, 1, "2024-06-07T08:05", i);
        // Month 13 sorts after the June rows, so the export has 2000 good rows behind it when it
        // meets this one. That makes it row 2001 in the message checked below.
        punchFields(gate, 1, 5, 1, {2024, 13, 1, 8, 0}, 2000);
        ASSERT_TRUE(testsupport::ok(t.commit()));
    }
    for (const QString format : {"csv", "json", "xlsx"}) {
        const QString file = tmp.filePath("punches." + format);
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is written anew for each format, and must be read back unchanged after
        // the failed run.
        old.write("dünkü dosya\n");
        old.close();

        const Result r = cli({"export", "--format", format, "--output", file});
        EXPECT_EQ(r.status, 2) << format.toStdString();
        EXPECT_TRUE(r.err.contains("HAREKET tablosunun 2001 numaralı satırı okunamadı")) << r.err.toStdString();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("dünkü dosya\n")) << format.toStdString();
        old.close();
        EXPECT_EQ(leftovers(), QStringList()) << format.toStdString();
    }
}

// Success replaces the old file at once, with the mode a new file gets.
TEST_F(Export, ASuccessfulExportReplacesTheFileWithANewFilesMode)
{
    const int64_t gate = terminal("Giriş", 1);
    punch(gate, 1, 42, 1, "2024-06-07T08:05", 0);
    const QString file = tmp.filePath("punches.csv");
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("dünkü dosya, çok daha uzun bir satır\n");
    old.close();
    // Owner access only, which differs from what a new file gets under a common mask such as 022,
    // so an export that kept the old mode would fail the check below.
    ASSERT_TRUE(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const Result r = cli({"export", "--format", "csv", "--output", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // Compared byte for byte, with the CRLF endings. Card 42 has no personnel row here, so the
    // name between the two commas is empty.
    EXPECT_EQ(old.readAll(), QByteArray("terminal_number,terminal_name,enroll_number,name,time,verify_mode\r\n"
                                        "1,Giriş,42,,2024-06-07T08:05:00,1\r\n"));
    // umask can be read only by setting it, so it is set to 0 for a moment and put back on the
    // next line. The child inherits the same mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mode a plain newly created file gets: with mask 022 this is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(leftovers(), QStringList());
}

// SIGTERM while rows are still going out: the export stops between rows and exits 143.
TEST_F(Export, ASignalStopsTheExportWithItsExitStatus)
{
    const int64_t gate = terminal("Giriş", 1);
    {
        talvor::ScopedTransaction t(*db);
        // Enough rows that the output is still under way when the signal is sent.
        for (int i = 0; i < 20000; ++i)
            punch(gate, 1, i, 1, "2024-06-07T08:05", i);
        ASSERT_TRUE(testsupport::ok(t.commit()));
    }
    // startCli() is called directly here, so closing the database is left to the test.
    db->close();
    const std::unique_ptr<QProcess> p =
        testsupport::startCli(QStringLiteral(TALVOR_CLI), dataDir, tmp.filePath("cfg"), {"export", "--format", "json"});
    // Output has begun: the export is in its walk, and blocks once the pipe is full.
    ASSERT_TRUE(p->waitForReadyRead(30000));
    ::kill(pid_t(p->processId()), SIGTERM);
    const Result r = testsupport::finishCli(*p);
    // 128 plus 15, the number of SIGTERM: the program ended by its own exit and was not killed by
    // the signal.
    EXPECT_EQ(r.status, 143) << r.err.toStdString();
    // Each row is one line, so fewer than 20000 newlines shows that the walk stopped before its
    // end.
    EXPECT_LT(r.out.count('\n'), 20000);
}

} // namespace
