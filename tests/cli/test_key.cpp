// key export and key import between two PCs' configuration directories, and a PC whose key
// does not open a stored password, all through real talvor-cli runs on one SQLite file.
#include "../support/cliprocess.h"
#include "../support/resultcheck.h"
#include "talvor/database.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Result = testsupport::CliResult;

const QByteArray keyA(32, '\x11');
const QByteArray keyC(32, '\x5c');

class Key : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataDir = tmp.filePath("data");
    }

    QString cfg(const QString &pc) const { return tmp.filePath(pc); }
    QString keyOf(const QString &pc) const { return cfg(pc) + "/talvor/secret.key"; }

    Result cli(const QString &pc, const QStringList &args, const QByteArray &input = {})
    {
        return testsupport::runCli(QStringLiteral(TALVOR_CLI), dataDir, cfg(pc), args, input);
    }

    void write(const QString &path, const QByteArray &bytes, mode_t mode = 0600)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Everything under the temporary directory: each entry's mode, link target or bytes.
    QMap<QString, QString> tree() const
    {
        QMap<QString, QString> entries;
        QDirIterator it(tmp.path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            QString what = QString::number(modeOf(path), 8) + u' ';
            if (info.isSymLink())
                what += "-> " + info.symLinkTarget();
            else if (info.isFile())
                what += QString::fromLatin1(read(path).toHex());
            entries.insert(path, what);
        }
        return entries;
    }

    // A network terminal whose password 1234 is protected with the key of `pc`.
    void addTerminal(const QString &pc)
    {
        const Result r = cli(pc,
                             {"add-terminal", "--number", "1", "--name", "Giriş", "--ip", "127.0.0.1", "--port", "4370",
                              "--password", "-", "--log-file", tmp.filePath("giris.txt")},
                             "1234\n");
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }

    std::optional<talvor::CihazRecord> terminalSeenBy(const QString &pc)
    {
        talvor::Database db(dataDir, keyOf(pc));
        EXPECT_TRUE(testsupport::ok(db.open()));
        const talvor::Result<std::optional<talvor::CihazRecord>> row = db.deviceByName("Giriş");
        EXPECT_TRUE(testsupport::ok(row));
        return row.valueOr(std::nullopt);
    }

    QString storedSifre(const QString &pc)
    {
        talvor::Database db(dataDir, keyOf(pc));
        EXPECT_TRUE(testsupport::ok(db.open()));
        QSqlQuery q(db.connection());
        EXPECT_TRUE(q.exec("SELECT SIFRE FROM CIHAZ") && q.next());
        return q.value(0).toString();
    }

    QTemporaryDir tmp;
    QString dataDir;
};

TEST_F(Key, AnExportedKeyImportedOnAnotherPcOpensItsPasswords)
{
    addTerminal("a");
    const QString file = tmp.filePath("anahtar");
    Result r = cli("a", {"key", "export", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(read(file), read(keyOf("a")));

    r = cli("b", {"key", "import", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read(keyOf("b")), read(keyOf("a")));
    EXPECT_EQ(modeOf(keyOf("b")), 0600u);
    EXPECT_EQ(modeOf(cfg("b") + "/talvor"), 0700u);
    for (const QString &line : {r.out, r.err})
        EXPECT_FALSE(line.contains(QString::fromLatin1(read(file).toHex()), Qt::CaseInsensitive));

    const std::optional<talvor::CihazRecord> row = terminalSeenBy("b");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->sifreUnreadable);
    EXPECT_EQ(row->sifre, 1234);

    // The same key once more: success, said, nothing changed.
    const QMap<QString, QString> before = tree();
    r = cli("b", {"key", "import", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("zaten")) << r.out.toStdString();
    EXPECT_EQ(tree(), before);
}

TEST_F(Key, EveryRefusalExitsTwoAndChangesNothing)
{
    struct Case {
        const char *what;
        std::function<void()> setUp;
        QStringList args;
    };
    const QString file = tmp.filePath("anahtar");
    const QString key = keyOf("pc");
    const Case cases[] = {
        {"export over an existing file", [&] { write(key, keyA), write(file, "eski"); }, {"key", "export", file}},
        {"export through a dangling link",
         [&] { write(key, keyA), QFile::link(tmp.filePath("hedef"), file); },
         {"key", "export", file}},
        {"export without a key", [] {}, {"key", "export", file}},
        {"export of a key others can read", [&] { write(key, keyA, 0644); }, {"key", "export", file}},
        {"import of a file others can read", [&] { write(file, keyC, 0640); }, {"key", "import", file}},
        {"import of a short file", [&] { write(file, keyC.left(31)); }, {"key", "import", file}},
        {"import of a long file", [&] { write(file, keyC + "\n"); }, {"key", "import", file}},
        {"import through a symbolic link",
         [&] { write(tmp.filePath("gercek"), keyC), QFile::link(tmp.filePath("gercek"), file); },
         {"key", "import", file}},
        {"import of a pipe", [&] { ::mkfifo(QFile::encodeName(file).constData(), 0600); }, {"key", "import", file}},
        {"import of a directory", [&] { QDir().mkpath(file); }, {"key", "import", file}},
        {"import of a missing file", [] {}, {"key", "import", file}},
        {"import over a different key", [&] { write(key, keyA), write(file, keyC); }, {"key", "import", file}},
        {"import over a damaged key", [&] { write(key, keyA.left(5)), write(file, keyC); }, {"key", "import", file}},
        {"no file", [] {}, {"key", "import"}},
        {"two files", [&] { write(file, keyC); }, {"key", "export", file, file + "2"}},
        {"unknown option", [&] { write(file, keyC); }, {"key", "import", "--zorla", file}},
        {"no sub-command", [] {}, {"key"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tmp.remove());
        ASSERT_TRUE(QDir().mkpath(tmp.path()));
        c.setUp();
        const QMap<QString, QString> before = tree();
        const Result r = cli("pc", c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.startsWith("talvor-cli: ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(tree(), before);
    }
}

TEST_F(Key, ForceReplacesADifferentKey)
{
    const QString file = tmp.filePath("anahtar");
    write(keyOf("pc"), keyA);
    write(file, keyC);
    const Result r = cli("pc", {"key", "import", "--force", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read(keyOf("pc")), keyC);
    EXPECT_EQ(modeOf(keyOf("pc")), 0600u);
    EXPECT_EQ(read(file), keyC);
    // Only the key itself: no temporary file left beside it.
    EXPECT_EQ(QDir(cfg("pc") + "/talvor").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"secret.key"});
}

// A PC whose own key does not open a terminal's stored password says so, naming the
// terminal, and leaves the password and the terminal's files as they were.
TEST_F(Key, APasswordUnderAnotherKeyIsSaidAndLeftAlone)
{
    addTerminal("a");
    ASSERT_EQ(cli("b", {"init"}).status, 0);
    ASSERT_NE(read(keyOf("a")), read(keyOf("b")));
    const QString stored = storedSifre("a");
    ASSERT_TRUE(stored.startsWith("enc1:"));

    Result r = cli("b", {"test", "Giriş"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("Giriş: kayıtlı iletişim parolası bu bilgisayarın anahtarıyla açılamadı"))
        << r.err.toStdString();

    r = cli("b", {"transfer", "--clear"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.out.contains("Giriş\t")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Giriş: bağlantı kurulamadı: kayıtlı iletişim parolası çözülemedi"))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("giris.txt")));

    EXPECT_EQ(storedSifre("a"), stored);
    const std::optional<talvor::CihazRecord> row = terminalSeenBy("a");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->sifre, 1234);
}

} // namespace
