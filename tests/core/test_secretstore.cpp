/*
 * Exercises SecretStore on real key files in temporary directories: creating and reusing a key,
 * refusing unsuitable ones, and the round trip from protect() to reveal(). open() yields either a
 * shared store or an error message, so the result is checked before it is dereferenced.
 */
#include "talvor/secretstore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace talvor;

TEST(SecretStore, KeyCreatedOncePrivateAndReused)
{
    QTemporaryDir tmp;
    // Neither cfg nor cfg/talvor exists yet, so open() has to create the directories as well as
    // the key.
    const QString path = tmp.filePath("cfg/talvor/secret.key");
    const auto opened = SecretStore::open(path);
    ASSERT_TRUE(opened) << opened.errorMessage().toStdString();
    const std::shared_ptr<const SecretStore> first = *opened;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 0777 drops the file type bits that st_mode also carries. Only the owner may
    // read or write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const QByteArray key = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    const auto reopened = SecretStore::open(path);
    ASSERT_TRUE(reopened);
    const std::shared_ptr<const SecretStore> second = *reopened;
    const QByteArray again = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(key, again);
    // Protected by one store and revealed by the other, which works only if both use the same key.
    EXPECT_EQ(second->reveal(first->protect("4321")).value, QStringLiteral("4321"));
    // No temporary files left beside the key.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList({"secret.key"}));
}

TEST(SecretStore, RefusesKeyOthersCanReadOrOfWrongSize)
{
    struct Case {
        const char *what;
        mode_t mode;
        QByteArray content;
        const char *expect;
    };
    // Each row breaks one rule only: the permission rows have the right 32 bytes, and the size
    // rows have mode 0600 but miss by one byte on either side.
    const Case cases[] = {
        {"group readable", 0640, QByteArray(32, 'k'), "okunabiliyor"},
        {"world readable", 0604, QByteArray(32, 'k'), "okunabiliyor"},
        {"too short", 0600, QByteArray(31, 'k'), "bozuk"},
        {"too long", 0600, QByteArray(33, 'k'), "bozuk"},
    };
    for (const Case &c : cases) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("secret.key");
        {
            // The inner scope closes the file, so its bytes are flushed before the mode changes
            // and open() reads it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        ::chmod(QFile::encodeName(path).constData(), c.mode);
        const auto opened = SecretStore::open(path);
        EXPECT_FALSE(opened) << c.what;
        const QString error = opened.errorMessage();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expect))) << c.what << ": " << error.toStdString();
        // The message names the file but never shows key material.
        EXPECT_FALSE(error.contains("kkkk")) << c.what;
        // The refused key is left in place, not replaced.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), c.content) << c.what;
    }
}

TEST(SecretStore, PlainAndEmptyValues)
{
    QTemporaryDir tmp;
    const auto opened = SecretStore::open(tmp.filePath("secret.key"));
    ASSERT_TRUE(opened);
    const std::shared_ptr<const SecretStore> store = *opened;
    EXPECT_TRUE(store->protect(QString()).isEmpty());
    EXPECT_FALSE(store->reveal(QString()).value);
    // Text that protect() did not produce comes back unchanged, leading zeros included, with
    // wasPlain set and without being reported as damaged.
    const RevealedValue plain = store->reveal("000123");
    EXPECT_EQ(plain.value, QStringLiteral("000123"));
    EXPECT_TRUE(plain.wasPlain);
    EXPECT_FALSE(plain.damaged);
    const RevealedValue round = store->reveal(store->protect("000123"));
    EXPECT_EQ(round.value, QStringLiteral("000123"));
    EXPECT_FALSE(round.wasPlain);
}
